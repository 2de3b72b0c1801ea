/* A lister plugin for the tests: it writes each call with its arguments to the file named by
 * ZELVO_TESTLISTER_LOG (one line a call, texts as hex of their bytes) and shows a file as a
 * window of one colour (ZELVO_TESTLISTER_COLOR, "RRGGBB", else its built-in one) made as a child
 * of the window it is given, on a connection of its own to the X server.
 *
 * Built in variants: TESTLISTER_DETECT_KIND picks its detect string (none when undefined);
 * TESTLISTER_LOAD_ONLY exports ListLoad alone. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

#ifndef TESTLISTER_NAME
#define TESTLISTER_NAME "testlister"
#endif
#ifndef TESTLISTER_COLOR
#define TESTLISTER_COLOR 0x2080E0
#endif

#if TESTLISTER_DETECT_KIND == 1
#define TESTLISTER_DETECT "EXT=\"TXT\""
#elif TESTLISTER_DETECT_KIND == 2
#define TESTLISTER_DETECT "EXT=\"JPG\" | EXT=\"png\" & SIZE<1000"
#endif

#define EXPORT __attribute__((visibility("default")))

static xcb_connection_t *connection;

/* The attribute makes the compiler check the arguments of each call against its format, as it does
   for printf. */
static void log_line(const char *format, ...) __attribute__((format(printf, 1, 2)));

#include <stdarg.h>

static void log_line(const char *format, ...)
{
    const char *name = getenv("ZELVO_TESTLISTER_LOG");
    if (!name || !*name)
        return;
    /* Opened for appending and closed again in each call, so that a line is in the file once the
       call returns and several plugins can write to one log in turn. */
    FILE *log = fopen(name, "a");
    if (!log)
        return;
    fprintf(log, "%s ", TESTLISTER_NAME);
    va_list arguments;
    va_start(arguments, format);
    vfprintf(log, format, arguments);
    va_end(arguments);
    fputc('\n', log);
    fclose(log);
}

/* Needs room for 2 * count + 1 bytes in out. The bytes of "a b" become 612062, so a space or a
   line end in a path cannot split a log line into wrong fields. */
static void hex(const unsigned char *bytes, size_t count, char *out)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    out[2 * count] = 0;
}

static uint32_t color(void)
{
    const char *text = getenv("ZELVO_TESTLISTER_COLOR");
    if (text && *text)
        return (uint32_t)strtoul(text, NULL, 16);
    return TESTLISTER_COLOR;
}

/* The connection goes with the library: nothing of it is left when the host unloads it. */
__attribute__((destructor)) static void disconnect(void)
{
    /* There is no connection when ListLoad never ran or its last attempt to connect failed. */
    if (connection)
        xcb_disconnect(connection);
    connection = NULL;
}

static void sync_server(void)
{
    /* Asks for something the server must answer and waits for the reply. Requests of one
       connection are handled in order, so those sent before are done when this returns. The reply
       is allocated by xcb and belongs to the caller, hence the free. */
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), NULL));
}

EXPORT uintptr_t ListLoad(uintptr_t parentWin, char *fileToLoad, int32_t showFlags)
{
    size_t length = strlen(fileToLoad);
    char *text = malloc(2 * length + 1);
    hex((const unsigned char *)fileToLoad, length, text);
    if (!connection) {
        /* Opened at the first load and kept for later ones. xcb_connect returns an object even
           when it fails, and that has to be disconnected too; the NULL then lets the next load try
           again. */
        connection = xcb_connect(NULL, NULL);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = NULL;
        }
    }
    uint32_t window = 0;
    if (connection) {
        window = xcb_generate_id(connection);
        /* The window takes its depth from the parent, which may have an alpha channel; the top
           byte set to FF keeps it opaque there, so 2080E0 becomes FF2080E0. */
        const uint32_t values[] = {0xFF000000u | color()};
        xcb_void_cookie_t made = xcb_create_window_checked(connection,
                                                           XCB_COPY_FROM_PARENT,
                                                           window,
                                                           (xcb_window_t)parentWin,
                                                           0,
                                                           0,
                                                           100,
                                                           100,
                                                           0,
                                                           XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                                           XCB_COPY_FROM_PARENT,
                                                           XCB_CW_BACK_PIXEL,
                                                           values);
        /* Waits for the server's verdict. A parent that does not exist is found here, and the host
           gets 0 instead of the number of a window that was not made. */
        xcb_generic_error_t *error = xcb_request_check(connection, made);
        if (error) {
            free(error);
            window = 0;
        } else {
            xcb_map_window(connection, window);
            sync_server();
        }
    }
    log_line("ListLoad parent=%lu file=%s flags=%d window=%u",
             (unsigned long)parentWin,
             text,
             (int)showFlags,
             (unsigned)window);
    free(text);
    return window;
}

#ifndef TESTLISTER_LOAD_ONLY

EXPORT int32_t ListLoadNext(uintptr_t parentWin, uintptr_t pluginWin, char *fileToLoad, int32_t showFlags)
{
    log_line("ListLoadNext");
    /* In the lister interface 1 stands for an error: the window keeps what it shows. */
    return 1;
}

EXPORT void ListCloseWindow(uintptr_t listWin)
{
    log_line("ListCloseWindow window=%lu", (unsigned long)listWin);
    if (connection) {
        xcb_destroy_window(connection, (xcb_window_t)listWin);
        sync_server();
    }
}

typedef struct
{
    int32_t size;
    int32_t PluginInterfaceVersionLow;
    int32_t PluginInterfaceVersionHi;
    char DefaultIniName[260];
} ListDefaultParamStruct;

EXPORT void ListSetDefaultParams(ListDefaultParamStruct *dps)
{
    /* Three integers of 4 bytes and 260 characters make 272 bytes without padding, so the text
       takes 544 digits and a terminating zero. */
    char text[2 * sizeof *dps + 1];
    hex((const unsigned char *)dps, sizeof *dps, text);
    log_line("ListSetDefaultParams bytes=%s", text);
}

EXPORT int32_t ListSendCommand(uintptr_t listWin, int32_t command, int32_t parameter)
{
    log_line("ListSendCommand");
    return 0;
}

EXPORT int32_t ListPrint(uintptr_t listWin, char *fileToPrint, char *defPrinter, int32_t printFlags, void *margins)
{
    log_line("ListPrint");
    return 0;
}

EXPORT int32_t ListSearchText(uintptr_t listWin, char *searchString, int32_t searchParameter)
{
    log_line("ListSearchText");
    return 0;
}

EXPORT int32_t ListSearchDialog(uintptr_t listWin, int32_t findNext)
{
    log_line("ListSearchDialog");
    return 0;
}

#ifdef TESTLISTER_DETECT
EXPORT void ListGetDetectString(char *detectString, int32_t maxlen)
{
    log_line("ListGetDetectString maxlen=%d", (int)maxlen);
    /* maxlen counts the terminating zero too, so a longer string is cut to maxlen - 1 characters. */
    snprintf(detectString, (size_t)maxlen, "%s", TESTLISTER_DETECT);
}
#endif

#endif
