#pragma once

// The kinds of operation the program performs, in their fixed order: many tables (names, texts,
// icons, colours) are indexed by them.
enum TZelvoOperationType : int {
    otCopy,
    otDelete,
    otMove,
    otNewFolder,
    otArchive,
    otUnarchive,
    otCreateSFX,
    otLink,
    otAttributes,
    otEncrypt,
    otDecrypt,
    otConvert,
    otCDRip,
    otBurn,
    otCreateISO,
    otSplit,
    otMerge,
    otSynchronize,
    otFileList,
    otNewTextFile,
};

constexpr int ZelvoOperationTypeCount = otNewTextFile + 1;

// The texts every operation answers about itself.
enum TZelvoOperationTextType : int {
    ottName,
    ottTitle,
    ottAction,
    ottProgress,
    ottDialogSingle,
    ottDialogMultiple,
    ottOperationInfo,
    ottIconName,
};
