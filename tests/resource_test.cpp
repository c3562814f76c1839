// The resources of the built Quillmark.dll, read back the way the library
// and the host read them: the help icon 16001 with a 16 x 16 image (the
// parameter bar draws it at 14 x 14), the string table entries 1 and 2 (the
// help popup's title and body) in the host's code page, and the version
// record naming the library and the project's version.
#include <windows.h>
#include <winver.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// "初始平均股价" in code page 936.
const std::vector<unsigned char> kHelpTextGbk = {0xB3, 0xF5, 0xCA, 0xBC, 0xC6, 0xBD,
                                                 0xBE, 0xF9, 0xB9, 0xC9, 0xBC, 0xDB};

constexpr int kHelpIconId = 16001;

// Builds the path from the folder of the running test executable, so the current directory does
// not matter. The cut falls just after the last slash of either kind: "C:\out\tests.exe" gives
// "C:\out\Quillmark.dll".
std::string DllPath() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string exe(path, n);
  return exe.substr(0, exe.find_last_of("\\/") + 1) + "Quillmark.dll";
}

// Each test gets its own load of the library. A failed load is fatal in SetUp, so the test body is
// skipped, but TearDown still runs and therefore checks for null.
class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA(DllPath().c_str());
    ASSERT_NE(module_, nullptr) << "LoadLibraryA(" << DllPath() << ") failed: " << GetLastError();
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

// One entry of an icon group: which image sizes the icon offers.
#pragma pack(push, 2)
struct GroupIconEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)
// The packing matters for the array step: with default alignment the DWORD would round the size up
// from 14 to 16, and each entry after the first would be read from the wrong offset.
static_assert(sizeof(GroupIconEntry) == 14, "the group icon entry of the resource format");

TEST_F(Resources, HelpIconHas16And32PixelImages) {
  HRSRC group = FindResourceA(module_, MAKEINTRESOURCEA(kHelpIconId), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
  ASSERT_NE(group, nullptr);
  // The pointer leads into the loaded module, so it needs no release but is valid only until
  // TearDown frees the library.
  const auto* dir = static_cast<const WORD*>(LockResource(LoadResource(module_, group)));
  ASSERT_NE(dir, nullptr);
  ASSERT_EQ(dir[1], 1) << "an icon group, not a cursor group";
  std::vector<int> sizes;
  // The header is three WORDs (reserved, type, count), so the entries begin 6 bytes in.
  const auto* entries = reinterpret_cast<const GroupIconEntry*>(dir + 3);
  for (WORD i = 0; i < dir[2]; ++i) {
    EXPECT_EQ(entries[i].width, entries[i].height);
    sizes.push_back(entries[i].width);
    // An entry holds only the resource id of its image, so the image itself has to be looked up
    // separately.
    EXPECT_NE(FindResourceA(module_, MAKEINTRESOURCEA(entries[i].id), MAKEINTRESOURCEA(3)), nullptr)  // RT_ICON
        << "image " << entries[i].id << " of the group is missing";
  }
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), 16), sizes.end());
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), 32), sizes.end());
}

TEST_F(Resources, HelpIconLoadsAt16Pixels) {
  // LoadImageA can scale another size to fit, so this shows that the icon loads at 16 x 16; the
  // group test is what shows that such an image is stored. Without LR_SHARED the icon belongs to
  // the caller.
  HANDLE icon = LoadImageA(module_, MAKEINTRESOURCEA(kHelpIconId), IMAGE_ICON, 16, 16, 0);
  ASSERT_NE(icon, nullptr);
  ICONINFO info = {};
  ASSERT_TRUE(GetIconInfo(static_cast<HICON>(icon), &info));
  BITMAP bitmap = {};
  ASSERT_NE(info.hbmColor, nullptr);
  ASSERT_NE(GetObjectA(info.hbmColor, sizeof bitmap, &bitmap), 0);
  EXPECT_EQ(bitmap.bmWidth, 16);
  EXPECT_EQ(bitmap.bmHeight, 16);
  // GetIconInfo hands out new bitmaps, which must be deleted apart from the icon.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(static_cast<HICON>(icon));
}

TEST_F(Resources, HelpTextsAreTheGbkBytes) {
  // LoadStringA converts the stored UTF-16 text to the process code page, so the byte comparison
  // below holds only under 936.
  ASSERT_EQ(GetACP(), 936u) << "run with code page 936, as the host does";
  for (UINT id : {1u, 2u}) {
    SCOPED_TRACE("string " + std::to_string(id));
    char text[64];
    // The non-zero fill makes the terminator check meaningful: a zero at text[n] must have been
    // written by the call.
    std::memset(text, 0x55, sizeof text);
    int n = LoadStringA(module_, id, text, sizeof text);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::vector<unsigned char>(text, text + n), kHelpTextGbk);
    EXPECT_EQ(text[n], '\0');
    // The stored text itself, converted without the process code page.
    const wchar_t* stored = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource text instead of
    // copying it. That text need not be null-terminated, so the returned length goes into the
    // conversion.
    int length = LoadStringW(module_, id, reinterpret_cast<wchar_t*>(&stored), 0);
    ASSERT_GT(length, 0);
    char gbk[64];
    int bytes = WideCharToMultiByte(936, 0, stored, length, gbk, sizeof gbk, nullptr, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(gbk, gbk + bytes), kHelpTextGbk);
  }
}

TEST_F(Resources, VersionRecordNamesQuillmark) {
  std::string path = DllPath();
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  // The pointers VerQueryValueA returns below point into this block, so it must outlive them.
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize));
  // The project's version (handed over by the build) as major.minor.patch.0.
  const DWORD versionMS = (QM_PROJECT_VERSION_MAJOR << 16) | QM_PROJECT_VERSION_MINOR;
  // Each DWORD packs two 16-bit parts: version 1.2.3 gives 0x00010002 and 0x00030000.
  const DWORD versionLS = QM_PROJECT_VERSION_PATCH << 16;
  EXPECT_EQ(fixed->dwFileVersionMS, versionMS);
  EXPECT_EQ(fixed->dwFileVersionLS, versionLS);
  EXPECT_EQ(fixed->dwProductVersionMS, versionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, versionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

  struct Translation {
    WORD language, codePage;
  }* translation = nullptr;
  UINT translationSize = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                             &translationSize));
  ASSERT_GE(translationSize, sizeof(Translation));
  char prefix[64];
  // The string table is named by language and code page in hex, taken from the first translation
  // pair: 0x0409 and 0x04b0 give "\StringFileInfo\040904b0\".
  std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04x%04x\\", translation->language,
                translation->codePage);
  const struct {
    const char* key;
    const char* value;
  } values[] = {{"ProductName", "Quillmark"},
                {"InternalName", "Quillmark"},
                {"OriginalFilename", "Quillmark.dll"},
                {"FileVersion", QM_PROJECT_VERSION},
                {"ProductVersion", QM_PROJECT_VERSION}};
  // A missing key ends the test, since there is no text to compare; a wrong value is reported and
  // the loop goes on.
  for (const auto& v : values) {
    char* text = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), (std::string(prefix) + v.key).c_str(), reinterpret_cast<void**>(&text),
                               &length))
        << v.key;
    EXPECT_STREQ(text, v.value) << v.key;
  }
}

}  // namespace
