#pragma once

// The fields of the extractor stub that the self-extracting archive's operation fills in: each is
// found by the first occurrence of its marker in the stub's bytes and overwritten from there.
// Shared by the operation (which writes them) and the stub (which reads them).

#include <cstddef>

namespace sfxlayout {

// "qorvetin" once the stub was made into an archive.
inline constexpr char kSignatureMarker[] = "XXXX";
inline constexpr std::size_t kSignatureWidth = 20;
inline constexpr char kSignature[] = "qorvetin";

// What to do: "&@" or "@@" and the file to run (started at once, or after asking), or "%$" or
// "%%" and the folder to unpack into (the readme shown or not; no folder: the current one).
// The text is followed by one 0 byte.
inline constexpr char kActionMarker[] = "YYYY";
inline constexpr std::size_t kActionWidth = 58;

inline constexpr char kAboutMarker[] = "ZZZZ";
inline constexpr std::size_t kAboutWidth = 200;

// The icon slot: the image data starts 18 bytes after the name "MAINICON" in UTF-16 LE, which is
// sought from offset 14 on. The largest icon that fits (1,078 bytes, its images at offset 22 at
// the least) gives 1,056 bytes of image data and two 0 bytes.
inline constexpr char kIconName[] = "MAINICON";
inline constexpr std::size_t kIconNameSearchStart = 14;
inline constexpr std::size_t kIconDataAfterName = 18;
inline constexpr std::size_t kIconFileLimit = 1078;
inline constexpr std::size_t kIconSlotSize = 1080;

} // namespace sfxlayout
