// Glyphs of the icon font (Phosphor, regular), as UTF-8 text.
//
// Only the glyphs listed in kUsedGlyphs are baked into the font atlas: a screen
// that draws a new glyph adds its code point there.
#pragma once

#include <array>
#include <cstdint>

namespace kavrin_desktop::icons {

inline constexpr const char* kHouse = "\uE2C2";
// These names hold pointers, not literals, so the compiler cannot join one to a neighbouring
// string literal. A label of icon and words has to be put together at run time.
inline constexpr const char* kBookOpen = "\uE0E6";
inline constexpr const char* kPencilSimple = "\uE3B2";
inline constexpr const char* kScan = "\uEBB6";
inline constexpr const char* kArrowsClockwise = "\uE0A0";
inline constexpr const char* kStack = "\uE466";
inline constexpr const char* kTranslate = "\uE6EE";
inline constexpr const char* kSparkle = "\uE6A2";
inline constexpr const char* kChatCircleText = "\uE16E";
inline constexpr const char* kDownloadSimple = "\uE20C";
inline constexpr const char* kGear = "\uE270";
inline constexpr const char* kUserCircle = "\uE4C4";
// The same code point as kFilePdf, 0xE702. One entry in kUsedGlyphs serves both names and has to
// stay for as long as either is drawn.
inline constexpr const char* kFiles = "\uE702";
// Several sheets: the merge tool.
inline constexpr const char* kFilesStack = "\uE710";
inline constexpr const char* kToolbox = "\uECA0";
inline constexpr const char* kTextAa = "\uE4A2";
inline constexpr const char* kMoon = "\uE330";
inline constexpr const char* kSun = "\uE472";
inline constexpr const char* kInfo = "\uE2CE";
inline constexpr const char* kCheckCircle = "\uE184";
inline constexpr const char* kWarningCircle = "\uE4E2";
inline constexpr const char* kX = "\uE4F6";
// 0xE036 is a glyph of its own beside 0xE038, which kArrowBackAround and kArrowUUpLeft share. The
// atlas needs both entries, as neither covers the other.
inline constexpr const char* kArrowCounterClockwise = "\uE036";
inline constexpr const char* kFile = "\uE23A";
inline constexpr const char* kArrowSquareOut = "\uE5DE";
inline constexpr const char* kFolderOpen = "\uE256";
inline constexpr const char* kFileArrowUp = "\uE61E";

inline constexpr const char* kArrowRight = "\uE06C";
inline constexpr const char* kArrowLeft = "\uE058";
inline constexpr const char* kArrowUp = "\uE08E";
inline constexpr const char* kArrowDown = "\uE03E";
// Not interchangeable with kGlobe: this is 0xE28E, that one 0xE288, and each has its own entry in
// the atlas list.
inline constexpr const char* kGlobeSimple = "\uE28E";
inline constexpr const char* kArrowsMerge = "\uED3E";
inline constexpr const char* kFileZip = "\uE958";
inline constexpr const char* kPenNib = "\uE3AC";
inline constexpr const char* kFileBlank = "\uE230";
// Equal to kFiles, so the two look the same on screen. Giving this one a new value parts them and
// needs a new entry in kUsedGlyphs, while 0xE702 stays there for kFiles.
inline constexpr const char* kFilePdf = "\uE702";
inline constexpr const char* kFileImage = "\uEA24";
inline constexpr const char* kFileDoc = "\uEB1E";
inline constexpr const char* kFileTxt = "\uEB35";
inline constexpr const char* kClockCounterClockwise = "\uE1A0";
inline constexpr const char* kPlus = "\uE3D4";
inline constexpr const char* kFolder = "\uE24A";
inline constexpr const char* kPuzzlePiece = "\uE596";
inline constexpr const char* kCopy = "\uE1CA";
inline constexpr const char* kDesktop = "\uE562";
inline constexpr const char* kGlobe = "\uE288";
inline constexpr const char* kSignIn = "\uE428";
inline constexpr const char* kSignOut = "\uE42A";
inline constexpr const char* kCreditCard = "\uE1D2";
inline constexpr const char* kTrash = "\uE4A6";
// Nothing ties a value here to kUsedGlyphs at compile time. A changed digit, say 0xE236 to 0xE234,
// still builds but has no entry there, so the mistake shows only once the icon is drawn.
inline constexpr const char* kFilePlus = "\uE236";
inline constexpr const char* kMinus = "\uE32A";
inline constexpr const char* kCircle = "\uE18A";
inline constexpr const char* kPlay = "\uE3D0";
inline constexpr const char* kClipboard = "\uE198";
inline constexpr const char* kCloudArrowUp = "\uE1AE";
inline constexpr const char* kSealWarning = "\uE60C";
inline constexpr const char* kEye = "\uE220";
// The viewer's document actions.
inline constexpr const char* kColumns = "\uE546";
// Shares 0xE3B4 with kPencilLine further down. kPencilSimple, two lower at 0xE3B2, is a different
// glyph with its own entry.
inline constexpr const char* kPencilSimpleLine = "\uE3B4";
inline constexpr const char* kExport = "\uEAF0";
// The carets run down, left, right, up from 0xE136 to 0xE13C in steps of two. That is no turning
// order, so pick a direction by its name and not by counting on from another caret.
inline constexpr const char* kCaretDown = "\uE136";
inline constexpr const char* kArrowsDownUp = "\uE098";
inline constexpr const char* kScissors = "\uEAE0";
inline constexpr const char* kStamp = "\uEA48";
inline constexpr const char* kWordLogo = "\uEB6A";
inline constexpr const char* kImage = "\uE2CA";
inline constexpr const char* kPaperPlaneRight = "\uE396";
inline constexpr const char* kFloppyDisk = "\uE248";
// The counter-clockwise arrow of "Change details" (kArrowCounterClockwise above is the retry glyph).
inline constexpr const char* kArrowBackAround = "\uE038";
// The OCR screen's preview toggle, undo and unsaved mark.
inline constexpr const char* kSidebarPreview = "\uEAB6";
// The same text as kArrowBackAround. Compare icons by their characters, not by pointer: the
// language leaves open whether two equal literals share one address.
inline constexpr const char* kArrowUUpLeft = "\uE038";
inline constexpr const char* kPencilLine = "\uE3B4";
inline constexpr const char* kMagnifyingGlass = "\uE30C";
inline constexpr const char* kLockKey = "\uE2D6";
inline constexpr const char* kWarning = "\uE4E0";
inline constexpr const char* kEnvelope = "\uE218";
inline constexpr const char* kPhone = "\uE3B8";
inline constexpr const char* kCrown = "\uE614";
inline constexpr const char* kCheck = "\uE182";
inline constexpr const char* kChartBar = "\uE150";
// The models screen's check for updates.
inline constexpr const char* kCheckUpdates = "\uE094";
// The viewer's page, zoom and search controls.
inline constexpr const char* kCaretUp = "\uE13C";
inline constexpr const char* kCaretLeft = "\uE138";
inline constexpr const char* kCaretRight = "\uE13A";
// This and the plus glass have the values of kZoomOut and kZoomIn, 0xE30E and 0xE310. A glyph
// changed in one pair leaves the other pair showing the old picture.
inline constexpr const char* kMagnifyingGlassMinus = "\uE30E";
inline constexpr const char* kMagnifyingGlassPlus = "\uE310";
inline constexpr const char* kArrowsOutLineHorizontal = "\uE534";
// The editor's Dictionaries button, a toolkit button.
inline constexpr const char* kDictionaries = "\uE8F2";

// The editor screen's toolbar and status bar.
inline constexpr const char* kFloppyDiskBack = "\uEAF4";
inline constexpr const char* kPrinter = "\uE3DC";
inline constexpr const char* kTextWrap = "\uEC96";
inline constexpr const char* kCode = "\uE1BC";
inline constexpr const char* kTable = "\uE476";
inline constexpr const char* kZoomOut = "\uE30E";
inline constexpr const char* kZoomIn = "\uE310";
// A different glyph from kLockKey: 0xE308 here against 0xE2D6 there.
inline constexpr const char* kLock = "\uE308";
inline constexpr const char* kSealCheck = "\uE606";
// The list below is sorted by value, not by the order of the names above, so 0xE0F4 stands between
// 0xE0E6 and 0xE108. Its entries are 16 bits wide, and a code point above 0xFFFF would not compile
// there.
inline constexpr const char* kBrowser = "\uE0F4";

// Every icon code point the program draws (those above and the ones the editor's ribbon,
// find bar and comments name where they are drawn), one a line in order (so additions
// rarely meet), baked into the atlas; the toolkit draws a glyph missing here as "?".
inline constexpr auto kUsedGlyphs = std::to_array<std::uint16_t>({
    0xE036,
    0xE038,
    0xE03E,
    0xE058,
    0xE05C,
    0xE06C,
    0xE08E,
    0xE094,
    0xE098,
    0xE0A0,
    0xE0AA,
    0xE0E6,
    0xE0F4,
    0xE108,
    0xE136,
    0xE138,
    0xE13A,
    0xE13C,
    0xE150,
    0xE166,
    0xE16E,
    0xE182,
    0xE184,
    0xE18A,
    0xE198,
    0xE1A0,
    0xE1AE,
    0xE1BC,
    0xE1CA,
    0xE1D2,
    0xE20C,
    0xE218,
    0xE21E,
    0xE220,
    0xE230,
    0xE236,
    0xE23A,
    0xE248,
    0xE24A,
    0xE256,
    0xE270,
    0xE288,
    0xE28E,
    0xE2A2,
    0xE2C2,
    0xE2CA,
    0xE2CE,
    0xE2D6,
    0xE2E2,
    0xE2F2,
    0xE2F6,
    0xE308,
    0xE30C,
    0xE30E,
    0xE310,
    0xE32A,
    0xE330,
    0xE396,
    0xE3AC,
    0xE3B2,
    0xE3B4,
    0xE3B8,
    0xE3D0,
    0xE3D4,
    0xE3DC,
    0xE3DE,
    0xE428,
    0xE42A,
    0xE434,
    0xE466,
    0xE472,
    0xE476,
    0xE480,
    0xE482,
    0xE484,
    0xE486,
    0xE48A,
    0xE4A2,
    0xE4A6,
    0xE4C4,
    0xE4E0,
    0xE4E2,
    0xE4F6,
    0xE534,
    0xE536,
    0xE542,
    0xE544,
    0xE546,
    0xE562,
    0xE596,
    0xE59E,
    0xE5A0,
    0xE5BE,
    0xE5C0,
    0xE5C2,
    0xE5C4,
    0xE5DE,
    0xE606,
    0xE60C,
    0xE614,
    0xE61E,
    0xE626,
    0xE6A2,
    0xE6EE,
    0xE6F0,
    0xE702,
    0xE710,
    0xE83C,
    0xE8F2,
    0xE958,
    0xE960,
    0xEA1C,
    0xEA1E,
    0xEA24,
    0xEA48,
    0xEAB6,
    0xEAB8,
    0xEAE0,
    0xEAF0,
    0xEAF4,
    0xEB16,
    0xEB1E,
    0xEB35,
    0xEB6A,
    0xEBB6,
    0xEC76,
    0xEC96,
    0xEC98,
    0xEC9A,
    0xECA0,
    0xED34,
    0xED3C,
    0xED3E,
    0xEDF2,
});

}  // namespace kavrin_desktop::icons
