#!/usr/bin/env python3
"""Builds the program's pictures (standard/, flat/, files/) from two freely licensed icon themes
packaged by Debian and from drawings made here, and writes LICENSES.md.

The standard design takes its pictures from the Tango icon theme (public domain), the flat design
from the Breeze icon theme (LGPL-3+). Pictures that neither theme has are drawn below as plain SVG.
To run it again:

    apt-get download tango-icon-theme breeze-icon-theme
    dpkg-deb -x tango-icon-theme_*.deb /tmp/tango
    dpkg-deb -x breeze-icon-theme_*.deb /tmp/breeze
    python3 resources/icons/import_icons.py /tmp/tango /tmp/breeze

A source is "T:<path>" (Tango, scalable), "B:<path>" (Breeze), "D:<drawing>" (drawn here);
"A+B" lays B over the lower right half of A, "A|B" shows A and B overlapping, A upper left.
"""

import os
import re
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SVG_NS = "http://www.w3.org/2000/svg"
XLINK_NS = "http://www.w3.org/1999/xlink"
ET.register_namespace("", SVG_NS)
ET.register_namespace("xlink", XLINK_NS)

# The folder icons offered for folders: name: Breeze picture (drawn into ".ico" files at build
# time, resources/foldericons/).
FOLDER_ICONS = {
    "Black": "B:places/64/folder-black", "Blue": "B:places/64/folder-blue",
    "Brown": "B:places/64/folder-brown", "Cyan": "B:places/64/folder-cyan",
    "Green": "B:places/64/folder-green", "Grey": "B:places/64/folder-grey",
    "Magenta": "B:places/64/folder-magenta", "Orange": "B:places/64/folder-orange",
    "Red": "B:places/64/folder-red", "Violet": "B:places/64/folder-violet",
    "Yellow": "B:places/64/folder-yellow", "Bookmark": "B:places/64/folder-bookmark",
    "Cloud": "B:places/64/folder-cloud", "Database": "B:places/64/folder-database",
    "Desktop": "B:places/64/folder-desktop", "Development": "B:places/64/folder-development",
    "Documents": "B:places/64/folder-documents", "Download": "B:places/64/folder-download",
    "Favourites": "B:places/64/folder-favorites", "Games": "B:places/64/folder-games",
    "Git": "B:places/64/folder-git", "Important": "B:places/64/folder-important",
    "Locked": "B:places/64/folder-locked", "Mail": "B:places/64/folder-mail",
    "Music": "B:places/64/folder-music", "Network": "B:places/64/folder-network",
    "Notes": "B:places/64/folder-notes", "Pictures": "B:places/64/folder-pictures",
    "Print": "B:places/64/folder-print", "Public": "B:places/64/folder-publicshare",
    "Temp": "B:places/64/folder-temp", "Templates": "B:places/64/folder-templates",
    "Text": "B:places/64/folder-text", "Videos": "B:places/64/folder-videos",
}

# name: (standard design, flat design)
PICTURES = {
    "GrayArrowRight": ("D:arrow_right", "D:arrow_right"),
    "GrayArrowDown": ("D:arrow_down", "D:arrow_down"),
    "GrayClose": ("D:cross", "D:cross"),
    "Alert": ("T:emblems/emblem-important", "B:emblems/22/emblem-important"),
    "Copy": ("T:actions/edit-copy", "B:actions/22/edit-copy"),
    "Warning": ("T:status/dialog-warning", "B:status/64/dialog-warning"),
    "star_yellow_new": ("T:actions/folder-new", "B:actions/22/folder-new"),
    "favourite": ("T:emblems/emblem-favorite", "B:emblems/22/emblem-favorite"),
    "Compresspack": ("T:mimetypes/package-x-generic", "B:mimetypes/64/application-zip"),
    "ZipCompress": ("T:mimetypes/package-x-generic+T:actions/list-add", "B:actions/22/archive-insert"),
    "Decompresspack": ("T:mimetypes/package-x-generic+T:actions/go-up",
                       "B:mimetypes/64/application-x-archive"),
    "ZipDecompress": ("T:mimetypes/package-x-generic+T:actions/document-open",
                      "B:actions/22/archive-extract"),
    "Sfx": ("T:mimetypes/application-x-executable+T:mimetypes/package-x-generic",
            "B:mimetypes/64/application-x-executable"),
    "ZipSelfExtractor": ("T:mimetypes/application-x-executable",
                         "B:mimetypes/64/application-x-executable+B:actions/22/archive-extract"),
    "Link": ("T:mimetypes/text-x-generic+T:actions/go-jump", "B:actions/22/insert-link"),
    "Properties": ("T:actions/document-properties", "B:actions/22/document-properties"),
    "Lock_add": ("T:actions/system-lock-screen+T:actions/list-add",
                 "B:actions/22/object-locked+B:actions/22/list-add"),
    "Lock": ("T:actions/system-lock-screen", "B:actions/22/object-locked"),
    "Lock_delete": ("T:actions/system-lock-screen+T:actions/list-remove",
                    "B:actions/22/object-unlocked+B:actions/22/list-remove"),
    "Unlock": ("D:unlock", "B:actions/22/object-unlocked"),
    "Loudspeaker": ("T:status/audio-volume-high", "B:status/22/audio-volume-high"),
    "Music": ("T:mimetypes/audio-x-generic", "B:mimetypes/64/audio-x-generic"),
    "CD_gold": ("T:devices/media-optical", "B:devices/64/media-optical"),
    "Burn": ("T:devices/drive-optical", "B:actions/22/tools-media-optical-burn"),
    "ISO": ("T:devices/media-optical+T:mimetypes/package-x-generic",
            "B:mimetypes/64/application-x-cd-image"),
    "Drive": ("T:devices/drive-harddisk", "B:devices/64/drive-harddisk"),
    "Split": ("T:actions/edit-cut", "B:actions/22/split"),
    "Merge": ("T:mimetypes/text-x-generic|T:mimetypes/text-x-generic", "B:actions/22/merge"),
    "Sync": ("T:actions/view-refresh", "B:actions/22/folder-sync"),
    "List": ("T:actions/format-justify-left", "B:actions/22/view-list-details"),
    "TextNew": ("T:mimetypes/text-x-generic+T:actions/list-add", "B:actions/22/document-new"),
    "Gauge": ("T:apps/utilities-system-monitor", "B:actions/22/speedometer"),
    "Ruler2": ("D:ruler", "B:actions/22/measure"),
    "Trash-full": ("T:status/user-trash-full", "B:places/48/user-trash-full"),
    "Trash": ("T:places/user-trash", "B:places/48/user-trash"),
    "Gears_preferences": ("T:categories/preferences-system", "B:categories/32/applications-system"),
    "Ok": ("D:check", "B:actions/22/dialog-ok-apply"),
    "FastCopy": ("T:actions/edit-copy+T:actions/media-seek-forward",
                 "B:actions/22/edit-copy+B:actions/22/media-skip-forward"),
    "Folder": ("T:places/folder", "B:places/48/folder"),
    "FolderOpen": ("T:status/folder-open", "B:places/48/folder-open"),
    "Favorite": ("T:emblems/emblem-favorite", "B:emblems/22/emblem-favorite"),
    "FavoriteAdd": ("T:emblems/emblem-favorite+T:actions/list-add", "B:actions/22/bookmark-new"),
    "FavoriteDelete": ("T:emblems/emblem-favorite+T:actions/list-remove",
                       "B:actions/22/bookmark-remove"),
    "SystemFavorite": ("T:places/folder+T:emblems/emblem-favorite", "B:places/48/folder-favorites"),
    "QuickAccess": ("T:places/folder+T:actions/go-jump", "B:actions/22/quickopen"),
    "QuickAccessEmpty": ("D:star_empty", "D:star_empty"),
    "QuickAccessFull": ("D:star_full", "D:star_full"),
    "PathFinder": ("T:places/folder+T:actions/edit-find", "B:actions/22/document-open-folder"),
    "Find": ("T:actions/edit-find", "B:actions/22/edit-find"),
    "FindText": ("T:actions/edit-find-replace", "B:actions/22/edit-find-replace"),
    "FolderFind": ("T:places/folder-saved-search", "B:places/48/folder+B:actions/22/edit-find"),
    "Search": ("T:actions/system-search", "B:actions/22/system-search"),
    "ButtonBack": ("T:actions/go-previous", "B:actions/22/go-previous"),
    "ButtonForward": ("T:actions/go-next", "B:actions/22/go-next"),
    "Back": ("T:actions/go-previous", "B:actions/22/arrow-left"),
    "Forward": ("T:actions/go-next", "B:actions/22/arrow-right"),
    "UpFolder": ("T:actions/go-up", "B:actions/22/go-parent-folder"),
    "Updir": ("T:places/folder+T:actions/go-up", "B:actions/22/go-parent-folder"),
    "Up": ("T:actions/go-up", "B:actions/22/go-up"),
    "Down": ("T:actions/go-down", "B:actions/22/go-down"),
    "Remove": ("T:actions/list-remove", "B:actions/22/list-remove"),
    "Undo": ("T:actions/edit-undo", "B:actions/22/edit-undo"),
    "Redo": ("T:actions/edit-redo", "B:actions/22/edit-redo"),
    "UndoError": ("T:actions/edit-undo+T:status/dialog-error",
                  "B:actions/22/edit-undo+B:emblems/22/emblem-error"),
    "SmallUndo": ("D:small_undo", "D:small_undo"),
    "CloseIcon": ("T:status/dialog-error", "B:actions/22/window-close"),
    "Clean": ("T:actions/edit-clear", "B:actions/22/edit-clear-all"),
    "Clear": ("T:actions/edit-clear", "B:actions/22/edit-clear-list"),
    "ClearRecycle": ("T:places/user-trash+T:actions/edit-clear", "B:actions/22/trash-empty"),
    "Log": ("T:mimetypes/text-x-generic", "B:mimetypes/64/text-x-log"),
    "Module2": ("T:mimetypes/x-office-spreadsheet", "B:mimetypes/64/x-office-spreadsheet"),
    "db": ("T:devices/drive-removable-media", "B:devices/64/drive-removable-media"),
    "Connect": ("T:devices/network-wired", "B:actions/22/network-connect"),
    "web": ("T:apps/internet-web-browser", "B:apps/48/internet-web-browser"),
    "components": ("T:categories/applications-other", "B:actions/22/view-grid"),
    "users": ("T:apps/system-users", "B:places/48/user-home"),
    "display": ("T:devices/video-display", "B:devices/64/video-display"),
    "open2": ("T:actions/document-open", "B:places/48/folder-documents"),
    "Notice": ("T:status/dialog-information", "B:status/64/dialog-information"),
    "Delete": ("T:actions/edit-delete", "B:actions/22/edit-delete"),
    "OperationError": ("T:status/dialog-error", "B:status/64/dialog-error"),
    "New": ("T:actions/document-new", "B:actions/22/document-new"),
    "Stop": ("T:actions/process-stop", "B:actions/22/process-stop"),
    "Zelvo": ("D:turtle", "D:turtle"),
    "Smallgrayclose": ("D:cross", "D:cross"),
    "Smallgraycheck2": ("D:small_check", "D:small_check"),
    "Smallgraydown": ("D:arrow_down", "D:arrow_down"),
    "SmallGrayPlus": ("D:plus", "D:plus"),
    "SmallGrayMinus": ("D:minus", "D:minus"),
    "SmallGraySearch": ("D:magnifier", "D:magnifier"),
    "SmallGrayRefresh": ("D:refresh", "D:refresh"),
    "SmallGrayRight": ("D:arrow_right", "D:arrow_right"),
    "Smallgrayleft": ("D:arrow_left", "D:arrow_left"),
    "Smallgraymax": ("D:maximize", "D:maximize"),
    "SmallCheck": ("D:small_check", "D:small_check"),
    "SmallConnect": ("D:plug", "D:plug"),
    "SmallDisconnect": ("D:unplug", "D:unplug"),
    "ProgressClose": ("D:cross", "D:cross"),
    "ProgressPause": ("D:pause", "D:pause"),
    "ProgressPlay": ("D:play", "D:play"),
    "ProgressSeek": ("D:seek", "D:seek"),
    "ProgressExclamation": ("D:exclamation", "D:exclamation"),
    "ProgressHorizontalLine": ("D:line", "D:line"),
    "ProgressRestore": ("D:restore", "D:restore"),
    "SYNC_TORIGHT": ("D:green_arrow_right", "D:green_arrow_right"),
    "FTP": ("T:places/network-server", "B:places/48/network-server"),
    "FTPNew": ("T:places/network-server+T:actions/list-add",
               "B:places/48/network-server+B:actions/22/list-add"),
    "Settings": ("T:emblems/emblem-system", "B:actions/22/configure"),
    "Disconnect": ("T:status/network-offline", "B:actions/22/network-disconnect"),
    "CheckConnect": ("T:devices/network-wired+D:check", "B:actions/22/network-connect+B:emblems/22/emblem-success"),
    "OperationItems": ("T:actions/go-jump+T:mimetypes/text-x-generic", "B:actions/22/edit-paste"),
    "Stopwatch": ("D:stopwatch", "B:actions/22/chronometer"),
    "Update": ("T:apps/system-software-update", "B:apps/48/system-software-update"),
    "Updater": ("T:apps/system-software-update", "B:apps/48/system-software-install"),
    "UpdaterBeta": ("T:apps/system-software-update+T:status/dialog-warning",
                    "B:apps/48/system-software-install+B:emblems/22/emblem-important"),
    "VirtualFolder": ("T:places/folder+T:emblems/emblem-symbolic-link", "B:places/48/folder-library"),
    "Tree": ("T:actions/format-indent-more", "B:actions/22/view-list-tree"),
    "ClipBoard": ("T:actions/edit-paste", "B:actions/22/edit-paste"),
    "SelectAll": ("T:actions/edit-select-all", "B:actions/22/edit-select-all"),
    "SelectNone": ("T:actions/edit-select-all+T:actions/list-remove", "B:actions/22/edit-select-none"),
    "Console": ("T:apps/utilities-terminal", "B:apps/48/utilities-terminal"),
    "Help": ("T:apps/help-browser", "B:actions/22/help-contents"),
    "Help2": ("T:apps/help-browser", "B:apps/48/help-browser"),
    "QuickHelp": ("T:apps/help-browser+T:actions/go-jump", "B:actions/22/help-contextual"),
    "Refresh": ("T:actions/view-refresh", "B:actions/22/view-refresh"),
    "Move": ("T:actions/edit-cut+T:actions/go-next", "B:actions/22/go-jump"),
    "Rename": ("T:mimetypes/text-x-generic+T:apps/accessories-text-editor", "B:actions/22/edit-rename"),
    "Quit": ("T:actions/system-log-out", "B:actions/22/application-exit"),
    "ViewFile": ("T:actions/document-print-preview", "B:actions/22/document-preview"),
    "NewFolder": ("T:actions/folder-new", "B:places/48/folder+B:actions/22/list-add"),
    "Edit": ("T:apps/accessories-text-editor", "B:actions/22/document-edit"),
    "EditNew": ("T:actions/document-new", "B:actions/22/document-new"),
    "EditModified": ("T:apps/accessories-text-editor+T:actions/document-save",
                     "B:actions/22/document-edit+B:emblems/22/emblem-important"),
    "TextEdit": ("T:apps/text-editor", "B:apps/48/accessories-text-editor"),
    "ExternalView": ("T:actions/window-new", "B:actions/22/window-new"),
    "Print": ("T:actions/document-print", "B:actions/22/document-print"),
    "ZipAndMail": ("T:mimetypes/package-x-generic+T:actions/mail-message-new", "B:actions/22/mail-attachment"),
    "Stats": ("T:mimetypes/x-office-spreadsheet+T:apps/utilities-system-monitor",
              "B:actions/22/office-chart-pie"),
    "AdvancedRename": ("T:actions/edit-find-replace+T:mimetypes/text-x-generic", "B:actions/22/edit-rename+B:actions/22/list-add"),
    "CreateFileList": ("T:mimetypes/text-x-generic+T:actions/format-justify-left", "B:actions/22/view-list-text"),
    "Playlist": ("T:mimetypes/audio-x-generic+T:actions/format-justify-left", "B:actions/22/view-media-playlist"),
    "SlideShow": ("T:mimetypes/image-x-generic+D:media_play", "B:actions/22/view-presentation"),
    "Select": ("T:actions/edit-select-all", "B:actions/22/edit-select-text"),
    "SelectGroup": ("T:actions/edit-select-all+T:actions/list-add", "B:actions/22/edit-select-all+B:actions/22/list-add"),
    "DeselectGroup": ("T:actions/edit-select-all+T:actions/list-remove",
                      "B:actions/22/edit-select-all+B:actions/22/list-remove"),
    "SelectInvert": ("T:actions/edit-select-all+T:actions/view-refresh", "B:actions/22/edit-select-invert"),
    "SelectSameExt": ("T:mimetypes/text-x-generic+T:actions/edit-select-all",
                      "B:mimetypes/64/text-plain+B:actions/22/edit-select-all"),
    "SetSamePath": ("T:places/folder+T:actions/go-next", "B:places/48/folder+B:actions/22/go-next"),
    "SwitchPanels": ("D:swap", "B:actions/22/exchange-positions"),
    "PanelLeft": ("D:panel_left", "D:panel_left"),
    "PanelRight": ("D:panel_right", "D:panel_right"),
    "Quickview": ("T:actions/document-print-preview+T:actions/system-search", "B:actions/22/view-preview"),
    "CompareFolders": ("T:places/folder|T:places/folder", "B:places/48/folder|B:places/48/folder"),
    "CompareFiles": ("T:mimetypes/text-x-generic|T:mimetypes/x-office-document",
                     "B:mimetypes/64/text-plain|B:mimetypes/64/text-plain"),
    "Shield": ("D:shield", "B:status/64/security-high"),
    "Info": ("T:status/dialog-information", "B:actions/22/help-about"),
    "Bug": ("D:bug", "B:actions/22/tools-report-bug"),
    "WriteMail": ("T:actions/mail-message-new", "B:actions/22/mail-message-new"),
    "AskQuestion": ("T:apps/internet-group-chat", "B:status/64/dialog-question"),
    "FAQ": ("T:apps/help-browser+T:mimetypes/text-x-generic", "B:actions/22/help-contents+B:status/22/dialog-question"),
    "Mirel": ("D:maker", "D:maker"),
    "Save": ("T:actions/document-save", "B:actions/22/document-save"),
    "Play": ("D:media_play", "B:actions/22/media-playback-start"),
    "Play-pause": ("D:media_pause", "B:actions/22/media-playback-pause"),
    "Play-first": ("D:media_first", "B:actions/22/media-skip-backward"),
    "Play-forward": ("D:media_next", "B:actions/22/media-skip-forward"),
    "MagicWand": ("D:wand", "B:actions/22/tools-wizard"),
    "Application": ("T:mimetypes/application-x-executable", "B:actions/22/window"),
    "Dialog": ("T:apps/preferences-system-windows", "B:actions/22/window-duplicate"),
    "SelectColor": ("T:apps/preferences-desktop-theme", "B:actions/22/color-management"),
    "ColorPick": ("T:categories/applications-graphics", "B:actions/22/color-picker"),
    "Gears": ("T:categories/applications-system", "B:actions/22/run-build-configure"),
    "SplitIcons": ("T:apps/preferences-system-windows+T:actions/go-jump", "B:actions/22/view-split-left-right"),
    "Synchronize": ("T:places/folder+T:actions/view-refresh", "B:actions/22/folder-sync"),
    "History": ("T:actions/appointment-new", "B:actions/22/view-history"),
    "Alarm": ("D:alarm", "B:actions/22/new-audio-alarm"),
    "Die": ("D:die", "D:die"),
    "Piece": ("D:piece", "B:actions/22/games-config-tiles"),
    "GearWarning": ("T:emblems/emblem-system+T:status/dialog-warning",
                    "B:actions/22/configure+B:emblems/22/emblem-important"),
    "Fonts": ("T:apps/preferences-desktop-font", "B:preferences/32/preferences-desktop-font"),
    "Organize": ("T:apps/preferences-system-session", "B:actions/22/view-grid"),
    "StartupKey": ("T:apps/preferences-desktop-keyboard-shortcuts", "B:devices/64/input-keyboard"),
    "Travel": ("T:categories/applications-internet", "B:categories/32/applications-internet"),
    "Cascade": ("T:actions/window-new|T:actions/window-new", "B:actions/22/window-duplicate"),
    "Colors": ("T:apps/preferences-desktop-theme", "B:actions/22/color-picker"),
    "Fortress": ("T:places/user-home", "B:places/48/user-home"),
    "Tools": ("T:categories/applications-accessories", "B:categories/32/applications-utilities"),
    "Tabs": ("T:actions/tab-new", "B:actions/22/tab-new"),
    "tabPaint": ("T:actions/tab-new+T:categories/applications-graphics", "B:actions/22/tab-new+B:actions/22/color-picker"),
    "icecube": ("T:status/weather-snow", "B:applets/48/weather-snow"),
    "Footsteps": ("T:places/start-here", "D:footsteps"),
}

# Icon files beside the program: the same in both designs (the callers pick the file by design).
FILES = {
    "Drive.ico": "T:devices/drive-harddisk",
    "Drive_.ico": "B:devices/64/drive-harddisk",
    "State.ico": "T:devices/computer",
    "State_.ico": "B:devices/64/computer",
    "VirtualFolder.ico": "T:places/folder+T:emblems/emblem-symbolic-link",
    "VirtualFolder_.ico": "B:places/48/folder-library",
    "Find.ico": "T:places/folder-saved-search",
    "Find_.ico": "B:places/48/folder+B:actions/22/system-search",
    "ftp.ico": "T:places/network-server",
    "ftp_.ico": "B:places/48/folder-network",
    "burn.ico": "T:devices/media-optical",
    "burn_.ico": "B:devices/64/media-optical",
}

# ---------------------------------------------------------------------------------------------
# Drawings: small glyphs and the few pictures neither theme has, on a 16 x 16 grid. The standard
# design draws them shaded with an outline, the flat design in one plain colour.

GREY_STD = ("#8a8a8a", "#5d5d5d", "#3c3c3c")  # light, dark gradient stops and outline
GREY_FLAT = "#6b6b6b"


def grey_style(flat):
    if flat:
        return '<defs/>', f'fill="{GREY_FLAT}"', f'stroke="{GREY_FLAT}"'
    defs = (f'<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{GREY_STD[0]}"/><stop offset="1" stop-color="{GREY_STD[1]}"/>'
            f'</linearGradient></defs>')
    return defs, f'fill="url(#g)" stroke="{GREY_STD[2]}" stroke-width="0.6" stroke-linejoin="round"', \
        f'stroke="{GREY_STD[1]}"'


def shape_glyph(flat, paths):
    defs, fill, _ = grey_style(flat)
    body = "".join(f'<path d="{d}" {fill}/>' for d in paths)
    return f'<svg xmlns="{SVG_NS}" viewBox="0 0 16 16">{defs}{body}</svg>'


def stroke_glyph(flat, paths, width=2.2):
    colour = GREY_FLAT if flat else GREY_STD[1]
    body = "".join(f'<path d="{d}" fill="none" stroke="{colour}" stroke-width="{width}" '
                   f'stroke-linecap="round" stroke-linejoin="round"/>' for d in paths)
    if not flat:
        # A light edge under the stroke gives the shaded design its relief.
        body = "".join(f'<path d="{d}" fill="none" stroke="#ffffff" stroke-opacity="0.6" '
                       f'stroke-width="{width + 1.2}" stroke-linecap="round" stroke-linejoin="round"/>'
                       for d in paths) + body
    return f'<svg xmlns="{SVG_NS}" viewBox="0 0 16 16">{body}</svg>'


def coloured(flat, shaded, plain, body_std, body_flat=None):
    """A drawing with its own colours: shaded (light, dark) for the standard design."""
    if flat:
        return f'<svg xmlns="{SVG_NS}" viewBox="0 0 16 16">{(body_flat or body_std).replace("FILL", plain)}</svg>'
    defs = (f'<defs><linearGradient id="c" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{shaded[0]}"/>'
            f'<stop offset="1" stop-color="{shaded[1]}"/></linearGradient></defs>')
    return f'<svg xmlns="{SVG_NS}" viewBox="0 0 16 16">{defs}{body_std.replace("FILL", "url(#c)")}</svg>'


def drawing(name, flat):
    outline = "" if flat else ' stroke="#3c3c3c" stroke-width="0.6" stroke-linejoin="round"'
    if name == "arrow_right":
        return shape_glyph(flat, ["M5.5 3 L11.5 8 L5.5 13 Z"])
    if name == "arrow_left":
        return shape_glyph(flat, ["M10.5 3 L4.5 8 L10.5 13 Z"])
    if name == "arrow_down":
        return shape_glyph(flat, ["M3 5.5 L13 5.5 L8 11.5 Z"])
    if name == "cross":
        return stroke_glyph(flat, ["M4 4 L12 12", "M12 4 L4 12"])
    if name == "plus":
        return stroke_glyph(flat, ["M8 3 L8 13", "M3 8 L13 8"])
    if name == "minus":
        return stroke_glyph(flat, ["M3 8 L13 8"])
    if name == "line":
        return stroke_glyph(flat, ["M2.5 8 L13.5 8"], 1.6)
    if name == "small_check":
        return stroke_glyph(flat, ["M3 8.5 L6.5 12 L13 4.5"])
    if name == "magnifier":
        return stroke_glyph(flat, ["M6.5 2.5 A4 4 0 1 0 6.51 2.5 Z", "M9.5 9.5 L13.5 13.5"], 2)
    if name == "refresh":
        return stroke_glyph(flat, ["M12.5 8 A4.5 4.5 0 1 1 10.8 4.5", "M10 2 L11 4.8 L8.2 5.6"], 2)
    if name == "maximize":
        return stroke_glyph(flat, ["M3 4 L13 4 L13 12 L3 12 Z", "M3 5.5 L13 5.5"], 1.6)
    if name == "restore":
        return stroke_glyph(flat, ["M3 6 L10 6 L10 12 L3 12 Z", "M6 3.5 L13 3.5 L13 9.5"], 1.6)
    if name == "pause":
        return shape_glyph(flat, ["M4 3 L7 3 L7 13 L4 13 Z", "M9 3 L12 3 L12 13 L9 13 Z"])
    if name == "play":
        return shape_glyph(flat, ["M5 3 L12.5 8 L5 13 Z"])
    if name == "seek":
        return shape_glyph(flat, ["M2 3.5 L8 8 L2 12.5 Z", "M8 3.5 L14 8 L8 12.5 Z"])
    if name == "exclamation":
        return shape_glyph(flat, ["M6.5 2 L9.5 2 L9 10 L7 10 Z", "M6.6 11.5 L9.4 11.5 L9.4 14 L6.6 14 Z"])
    if name == "small_undo":
        return stroke_glyph(flat, ["M4 6.5 L10 6.5 A3 3 0 0 1 10 12.5 L6 12.5", "M6.5 3.5 L3.5 6.5 L6.5 9.5"], 2)
    if name == "plug":
        return stroke_glyph(flat, ["M6 2.5 L6 5.5", "M10 2.5 L10 5.5", "M4 5.5 L12 5.5 L12 8 A4 4 0 0 1 4 8 Z",
                                   "M8 12 L8 14"], 1.6)
    if name == "unplug":
        return stroke_glyph(flat, ["M6 2.5 L6 5", "M10 2.5 L10 5", "M4 5 L12 5 L12 6.5 A4 3 0 0 1 4 6.5 Z",
                                   "M8 9.5 L8 10.5", "M5.5 11 L10.5 11 L10.5 13.5 L5.5 13.5 Z"], 1.4)
    if name == "star_empty":
        star = "M8 1.5 L9.9 5.8 L14.5 6.2 L11 9.3 L12.1 13.9 L8 11.5 L3.9 13.9 L5 9.3 L1.5 6.2 L6.1 5.8 Z"
        colour = "#9a9a9a" if flat else "#7a7a7a"
        return f'<svg xmlns="{SVG_NS}" viewBox="0 0 16 16"><path d="{star}" fill="none" stroke="{colour}" ' \
               f'stroke-width="1.2" stroke-linejoin="round"/></svg>'
    if name == "star_full":
        star = "M8 1.5 L9.9 5.8 L14.5 6.2 L11 9.3 L12.1 13.9 L8 11.5 L3.9 13.9 L5 9.3 L1.5 6.2 L6.1 5.8 Z"
        stroke = "" if flat else ' stroke="#a07000" stroke-width="0.8" stroke-linejoin="round"'
        return coloured(flat, ("#ffe680", "#f0b000"), "#f5b800", f'<path d="{star}" fill="FILL"{stroke}/>')
    if name == "check":
        stroke = "" if flat else ' stroke="#2d6a0e" stroke-width="0.8" stroke-linejoin="round"'
        return coloured(flat, ("#8ae234", "#4e9a06"), "#3daf2c",
                        f'<path d="M1.5 8.5 L4 6 L6.5 8.5 L12 2.5 L14.5 5 L6.5 13.5 Z" fill="FILL"{stroke}/>')
    if name == "green_arrow_right":
        stroke = "" if flat else ' stroke="#2d6a0e" stroke-width="0.7" stroke-linejoin="round"'
        return coloured(flat, ("#8ae234", "#4e9a06"), "#3daf2c",
                        f'<path d="M1.5 6 L8.5 6 L8.5 2.5 L14.5 8 L8.5 13.5 L8.5 10 L1.5 10 Z" fill="FILL"{stroke}/>')
    if name == "ruler":
        ticks = "".join(f'<path d="M{x} 6 L{x} {9 if i % 2 else 10.5}" stroke="#5c4a00" stroke-width="0.7"/>'
                        for i, x in enumerate([3, 5, 7, 9, 11, 13]))
        stroke = "" if flat else ' stroke="#8f7000" stroke-width="0.6"'
        return coloured(flat, ("#fce94f", "#d8b800"), "#e8c900",
                        f'<rect x="1" y="5.5" width="14" height="6" rx="0.8" fill="FILL"{stroke}/>{ticks}')
    if name == "unlock":
        stroke = "" if flat else ' stroke="#8f5902" stroke-width="0.6"'
        return coloured(flat, ("#fce94f", "#c4a000"), "#d8b400",
                        f'<path d="M10 7 L10 4.5 A2.8 2.8 0 0 1 15.6 4.5 L15.6 6" fill="none" stroke="#888a85" '
                        f'stroke-width="1.6"/><rect x="2" y="7" width="10" height="7.5" rx="1" fill="FILL"{stroke}/>'
                        f'<rect x="6.2" y="9.3" width="1.6" height="3" fill="#5c4a00"/>')
    if name == "shield":
        stroke = "" if flat else ' stroke="#204a87" stroke-width="0.7" stroke-linejoin="round"'
        return coloured(flat, ("#729fcf", "#204a87"), "#3b7dd8",
                        f'<path d="M8 1 L14 3 L14 7.5 C14 11 11.5 13.5 8 15 C4.5 13.5 2 11 2 7.5 L2 3 Z" fill="FILL"{stroke}/>'
                        f'<path d="M8 2.6 L8 13.4 C10.5 12.2 12.5 10.3 12.5 7.5 L12.5 4 Z" fill="#fce94f"/>')
    if name == "bug":
        legs = "".join(f'<path d="{d}" stroke="#2e3436" stroke-width="0.9" fill="none"/>' for d in
                       ["M4.5 6.5 L2 5", "M4 9 L1.5 9", "M4.5 11.5 L2 13", "M11.5 6.5 L14 5", "M12 9 L14.5 9",
                        "M11.5 11.5 L14 13", "M6.5 3.5 L5 1.5", "M9.5 3.5 L11 1.5"])
        stroke = "" if flat else ' stroke="#5a0000" stroke-width="0.6"'
        return coloured(flat, ("#ef2929", "#a40000"), "#da3b3b",
                        legs + f'<ellipse cx="8" cy="9" rx="3.8" ry="4.8" fill="FILL"{stroke}/>'
                               f'<circle cx="8" cy="4.2" r="2" fill="#2e3436"/>'
                               f'<path d="M8 5 L8 13.6" stroke="#2e3436" stroke-width="0.7"/>')
    if name == "stopwatch":
        stroke = "" if flat else ' stroke="#2e3436" stroke-width="0.7"'
        return coloured(flat, ("#eeeeec", "#babdb6"), "#d8d8d8",
                        f'<rect x="6.5" y="0.8" width="3" height="2" fill="#555753"/>'
                        f'<circle cx="8" cy="9.3" r="6" fill="FILL"{stroke}/>'
                        f'<path d="M8 9.3 L8 5.3" stroke="#cc0000" stroke-width="1.2" stroke-linecap="round"/>'
                        f'<path d="M8 9.3 L10.5 10.5" stroke="#2e3436" stroke-width="1" stroke-linecap="round"/>')
    if name == "alarm":
        stroke = "" if flat else ' stroke="#2e3436" stroke-width="0.7"'
        return coloured(flat, ("#eeeeec", "#babdb6"), "#d8d8d8",
                        f'<path d="M1.5 4.5 A3 3 0 0 1 5.5 1.5" stroke="#cc0000" stroke-width="1.6" fill="none"/>'
                        f'<path d="M14.5 4.5 A3 3 0 0 0 10.5 1.5" stroke="#cc0000" stroke-width="1.6" fill="none"/>'
                        f'<circle cx="8" cy="9" r="5.8" fill="FILL"{stroke}/>'
                        f'<path d="M8 9 L8 5.2 M8 9 L10.6 10.4" stroke="#2e3436" stroke-width="1.1" '
                        f'stroke-linecap="round"/>')
    if name == "die":
        stroke = "" if flat else ' stroke="#555753" stroke-width="0.7"'
        pips = "".join(f'<circle cx="{x}" cy="{y}" r="1.2" fill="#2e3436"/>'
                       for x, y in [(4.8, 4.8), (8, 8), (11.2, 11.2), (11.2, 4.8), (4.8, 11.2)])
        return coloured(flat, ("#ffffff", "#d3d7cf"), "#f2f2f2",
                        f'<rect x="1.5" y="1.5" width="13" height="13" rx="2.5" fill="FILL"{stroke}/>{pips}')
    if name == "piece":
        stroke = "" if flat else ' stroke="#4e9a06" stroke-width="0.6" stroke-linejoin="round"'
        return coloured(flat, ("#8ae234", "#4e9a06"), "#52b043",
                        f'<path d="M2 5 L6 5 A2 2 0 1 1 10 5 L13 5 L13 8 A2 2 0 1 1 13 12 L13 14.5 L2 14.5 Z" '
                        f'fill="FILL"{stroke}/>')
    if name == "wand":
        return coloured(flat, ("#fce94f", "#edd400"), "#f5c400",
                        '<path d="M2 14 L10 6" stroke="#2e3436" stroke-width="2" stroke-linecap="round"/>'
                        '<path d="M2 14 L4.5 11.5" stroke="#eeeeec" stroke-width="2" stroke-linecap="round"/>'
                        '<path d="M12 1 L12.8 3.2 L15 4 L12.8 4.8 L12 7 L11.2 4.8 L9 4 L11.2 3.2 Z" fill="FILL"/>')
    if name == "swap":
        return coloured(flat, ("#729fcf", "#3465a4"), "#3b7dd8",
                        '<path d="M2 5.5 L10.5 5.5 L10.5 3 L14 6.5 L10.5 10 L10.5 7.5 L2 7.5 Z" fill="FILL"/>'
                        '<path d="M14 10.5 L5.5 10.5 L5.5 8.5 L2 11.5 L5.5 14.5 L5.5 12.5 L14 12.5 Z" fill="FILL"/>')
    if name in ("panel_left", "panel_right"):
        hx = 2.5 if name == "panel_left" else 8
        frame = "#555753" if not flat else "#6b6b6b"
        return coloured(flat, ("#729fcf", "#3465a4"), "#3b7dd8",
                        f'<rect x="1.5" y="2.5" width="13" height="11" fill="#ffffff" stroke="{frame}" stroke-width="1"/>'
                        f'<rect x="1.5" y="2.5" width="13" height="2" fill="{frame}"/>'
                        f'<rect x="{hx}" y="5.5" width="5.5" height="7" fill="FILL"/>'
                        f'<path d="M8 4.5 L8 13.5" stroke="{frame}" stroke-width="0.8"/>')
    if name.startswith("media_"):
        shapes = {
            "media_play": "M4 2.5 L13 8 L4 13.5 Z",
            "media_pause": "M3.5 2.5 L6.8 2.5 L6.8 13.5 L3.5 13.5 Z M9.2 2.5 L12.5 2.5 L12.5 13.5 L9.2 13.5 Z",
            "media_first": "M2.5 2.5 L4.8 2.5 L4.8 13.5 L2.5 13.5 Z M13.5 2.5 L13.5 13.5 L5.5 8 Z",
            "media_next": "M13.5 2.5 L11.2 2.5 L11.2 13.5 L13.5 13.5 Z M2.5 2.5 L2.5 13.5 L10.5 8 Z",
        }
        stroke = "" if flat else ' stroke="#204a87" stroke-width="0.7" stroke-linejoin="round"'
        return coloured(flat, ("#729fcf", "#3465a4"), "#3b7dd8", f'<path d="{shapes[name]}" fill="FILL"{stroke}/>')
    if name == "footsteps":
        return coloured(flat, ("#8f5902", "#5c3a01"), "#7a5230",
                        '<ellipse cx="5" cy="10" rx="2" ry="3.2" fill="FILL"/><circle cx="5" cy="14.6" r="1.1" fill="FILL"/>'
                        '<ellipse cx="11" cy="4.5" rx="2" ry="3.2" fill="FILL"/><circle cx="11" cy="9.1" r="1.1" fill="FILL"/>')
    if name == "turtle":
        stroke = "" if flat else ' stroke="#2d5a0e" stroke-width="0.6" stroke-linejoin="round"'
        return coloured(flat, ("#8ae234", "#4e9a06"), "#4caf50",
                        '<circle cx="13.6" cy="8.4" r="1.8" fill="#73a946"/>'
                        '<ellipse cx="4.2" cy="12.4" rx="1.4" ry="1.2" fill="#73a946"/>'
                        '<ellipse cx="11.2" cy="12.4" rx="1.4" ry="1.2" fill="#73a946"/>'
                        f'<path d="M1.5 11 C1.5 5.5 4.5 3.5 7.5 3.5 C10.5 3.5 13 5.5 13 11 Z" fill="FILL"{stroke}/>'
                        '<path d="M4.5 11 L6 7 L9 7 L10.5 11 M6 7 L7.5 4 L9 7" stroke="#2d5a0e" stroke-width="0.6" fill="none"/>')
    if name == "maker":
        return coloured(flat, ("#ad7fa8", "#5c3566"), "#8e5b9a",
                        '<rect x="1" y="1" width="14" height="14" rx="3" fill="FILL"/>'
                        '<path d="M3.5 12 L3.5 4.5 L8 9 L12.5 4.5 L12.5 12" fill="none" stroke="#ffffff" '
                        'stroke-width="1.8" stroke-linejoin="round" stroke-linecap="round"/>')
    raise KeyError(name)


# ---------------------------------------------------------------------------------------------
# Reading and combining theme pictures.

DROP_TAGS = ("metadata", "namedview", "title", "desc")


def local(tag):
    return tag.split("}", 1)[-1]


def clean(root, prefix):
    """Drops editor data, makes ids unique with prefix and resolves Breeze's colour classes."""
    # Breeze colours elements through a style sheet: .ColorScheme-Text { color:#232629; }
    classes = {}
    for el in root.iter():
        if local(el.tag) == "style" and el.text:
            for cls, colour in re.findall(r"\.([\w-]+)\s*\{\s*color\s*:\s*(#[0-9a-fA-F]{3,6})", el.text):
                classes[cls] = colour
    for parent in list(root.iter()):
        for child in list(parent):
            if local(child.tag) in DROP_TAGS or local(child.tag) == "style" or \
                    not isinstance(child.tag, str):
                parent.remove(child)
    ids = {}
    for el in root.iter():
        for key in list(el.attrib):
            if "sodipodi" in key or "inkscape" in key:
                del el.attrib[key]
        if "id" in el.attrib:
            ids[el.attrib["id"]] = prefix + el.attrib["id"]
            el.attrib["id"] = ids[el.attrib["id"]]
        colour = classes.get(el.attrib.get("class", ""))
        if colour:
            for key in ("style", "fill", "stroke"):
                if key in el.attrib:
                    el.attrib[key] = el.attrib[key].replace("currentColor", colour)
            el.attrib.pop("class")
    for el in root.iter():
        for key, value in list(el.attrib.items()):
            new = re.sub(r"url\(#([^)]+)\)", lambda m: f"url(#{ids.get(m.group(1), m.group(1))})", value)
            if key == f"{{{XLINK_NS}}}href" and value.startswith("#"):
                new = "#" + ids.get(value[1:], value[1:])
            el.attrib[key] = new
        style = el.attrib.get("style")
        if style:
            el.attrib["style"] = ";".join(p for p in style.split(";")
                                          if p and not p.strip().startswith(("-inkscape", "inkscape")))
    return root


def prune(root):
    """Drops elements of other namespaces and definitions that nothing uses."""
    for parent in list(root.iter()):
        for child in list(parent):
            if not child.tag.startswith(f"{{{SVG_NS}}}"):
                parent.remove(child)
    while True:
        used = set()
        for el in root.iter():
            for key, value in el.attrib.items():
                used.update(re.findall(r"url\(#([^)]+)\)", value))
                if key == f"{{{XLINK_NS}}}href" and value.startswith("#"):
                    used.add(value[1:])
        removed = False
        for parent in list(root.iter()):
            if local(parent.tag) != "defs":
                continue
            for child in list(parent):
                if child.attrib.get("id") not in used:
                    parent.remove(child)
                    removed = True
        if not removed:
            return


def view_box(root):
    vb = root.attrib.get("viewBox")
    if vb:
        x, y, w, h = [float(v) for v in re.split(r"[ ,]+", vb.strip())]
        return x, y, w, h
    w = float(re.sub(r"[a-z]+$", "", root.attrib.get("width", "48")))
    h = float(re.sub(r"[a-z]+$", "", root.attrib.get("height", "48")))
    return 0.0, 0.0, w, h


class Sources:
    def __init__(self, tango, breeze):
        self.tango = os.path.join(tango, "usr/share/icons/Tango/scalable")
        self.breeze = os.path.join(breeze, "usr/share/icons/breeze")
        self.counter = 0

    def path(self, src):
        kind, rel = src.split(":", 1)
        base = self.tango if kind == "T" else self.breeze
        return os.path.realpath(os.path.join(base, rel + ".svg"))

    def element(self, src, flat):
        """The content of one source as a group scaled into a 16 x 16 box, with its source."""
        self.counter += 1
        prefix = f"s{self.counter}_"
        if src.startswith("D:"):
            root = ET.fromstring(drawing(src[2:], flat))
            origin = "drawn for Zelvo"
        else:
            path = self.path(src)
            root = ET.parse(path).getroot()
            origin = src
        root = clean(root, prefix)
        x, y, w, h = view_box(root)
        scale = 16.0 / max(w, h)
        group = ET.Element(f"{{{SVG_NS}}}g",
                           transform=f"scale({scale:.6g}) translate({-x:.6g},{-y:.6g})")
        for child in list(root):
            group.append(child)
        return group, origin

    def picture(self, src, flat):
        outer = ET.Element(f"{{{SVG_NS}}}svg", viewBox="0 0 16 16", width="16", height="16")
        origins = []
        if "+" in src or "|" in src:
            op = "+" if "+" in src else "|"
            a, b = src.split(op, 1)
            ga, oa = self.element(a, flat)
            gb, ob = self.element(b, flat)
            if op == "+":
                wrap_a = ET.SubElement(outer, f"{{{SVG_NS}}}g")
                wrap_a.append(ga)
                wrap_b = ET.SubElement(outer, f"{{{SVG_NS}}}g", transform="translate(7.5,7.5) scale(0.53)")
                wrap_b.append(gb)
            else:
                wrap_a = ET.SubElement(outer, f"{{{SVG_NS}}}g", transform="scale(0.72)")
                wrap_a.append(ga)
                wrap_b = ET.SubElement(outer, f"{{{SVG_NS}}}g", transform="translate(4.5,4.5) scale(0.72)")
                wrap_b.append(gb)
            origins = [oa, ob]
        else:
            g, o = self.element(src, flat)
            outer.append(g)
            origins = [o]
        prune(outer)
        text = ET.tostring(outer, encoding="unicode")
        text = re.sub(r">\s+<", "><", text)
        # Three decimals are far finer than a pixel at 64 pixels; the themes store up to 15.
        text = re.sub(r"(-?\d+\.\d{3})\d+", r"\1", text)
        return text, origins


def write(folder, name, text):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name + ".svg"), "w", encoding="utf-8") as f:
        f.write(text + "\n")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    sources = Sources(sys.argv[1], sys.argv[2])
    names = [line.strip() for line in open(os.path.join(HERE, "names.txt"), encoding="utf-8")
             if line.strip() and not line.startswith("#")]
    lower = {n.lower(): n for n in list(PICTURES) + list(FILES)}
    missing = [n for n in names if n.lower() not in lower]
    if missing:
        print("no picture for:", ", ".join(missing))
        return 1
    rows = []
    for name, (std, flat) in sorted(PICTURES.items(), key=lambda kv: kv[0].lower()):
        text, o1 = sources.picture(std, False)
        write(os.path.join(HERE, "standard"), name, text)
        text, o2 = sources.picture(flat, True)
        write(os.path.join(HERE, "flat"), name, text)
        rows.append((name, o1, o2))
    file_rows = []
    for name, src in sorted(FILES.items(), key=lambda kv: kv[0].lower()):
        text, o = sources.picture(src, name.endswith("_.ico"))
        write(os.path.join(HERE, "files"), name, text)
        file_rows.append((name, o))
    folder_rows = []
    for name, src in sorted(FOLDER_ICONS.items(), key=lambda kv: kv[0].lower()):
        text, o = sources.picture(src, True)
        write(os.path.join(HERE, "..", "foldericons"), name, text)
        folder_rows.append((name, o))
    write_licences(rows, file_rows, folder_rows)
    return 0


def describe(origins):
    parts = []
    for o in origins:
        if o.startswith("T:"):
            parts.append(f"Tango `{o[2:]}`")
        elif o.startswith("B:"):
            parts.append(f"Breeze `{o[2:]}`")
        else:
            parts.append(o)
    return " over ".join(parts) if len(parts) < 2 else f"{parts[0]}, with {parts[1]}"


def write_licences(rows, file_rows, folder_rows):
    with open(os.path.join(HERE, "LICENSES.md"), "w", encoding="utf-8") as f:
        f.write("""# Licences of the pictures

The pictures in `standard/`, `flat/` and `files/` were made by `import_icons.py` from these
sources (combined and rescaled to a 16-unit square; editor data removed):

- **Tango icon theme** 0.8.90, Debian package `tango-icon-theme` (0.8.90-11): released into the
  **public domain** by its authors (Ulisse Perusin, Steven Garrity, Lapo Calamandrei, Ryan
  Collier, Rodney Dawes, Andreas Nilsson, Tuomas Kuosmanen, Garrett LeSage, Jakub Steiner).
  Used for the standard design and the standard icon files.
- **Breeze icon theme** 5.103.0, Debian package `breeze-icon-theme` (4:5.103.0-1): Copyright
  The KDE Visual Design Group and contributors, licensed under the **GNU Lesser General Public
  License, version 3 or later** (LGPL-3+). Used for the flat design and the flat icon files. The
  Breeze pictures here are modified: their colour style classes are resolved into plain colours,
  and some are combined with a second picture. The licence texts are in `licenses/LGPL-3.txt`
  and `licenses/GPL-3.txt` (the LGPL-3 adds its permissions to the GPL-3). These SVG files are
  their own source.
- Pictures marked "drawn for Zelvo" were drawn by hand for this project and are part of it.

| name | standard design | flat design |
|---|---|---|
""")
        for name, o1, o2 in rows:
            f.write(f"| {name} | {describe(o1)} | {describe(o2)} |\n")
        f.write("\n| icon file | source |\n|---|---|\n")
        for name, o in file_rows:
            f.write(f"| {name} | {describe(o)} |\n")
        f.write("\nThe folder pictures in `../foldericons/` (drawn into the folder icon files at build "
                "time) come\nfrom the Breeze icon theme as above:\n\n| folder icon | source |\n|---|---|\n")
        for name, o in folder_rows:
            f.write(f"| {name} | {describe(o)} |\n")


if __name__ == "__main__":
    sys.exit(main())
