// Folder interface/ (header-only, qm_interface): every interface that
// crosses the binary boundary, the host's (host_app.h, market_data.h,
// registry.h, pane.h, host_types.h) and the plug-in's (plugin_interfaces.h,
// indicator_interfaces.h, chart_interfaces.h). Operations sit at their slots
// in declaration order, each with a one-line contract; each header compiles
// alone (qm_interface_headers). Uses platform/ only.
//
// The host's application interface and its services, as the plug-in calls
// them: abstract classes whose operations sit at the host's slots.
//
// Only the operations that the plug-in calls are named; padding operations
// (UnusedN) fill every other slot so that each named operation lands on its
// slot. They have empty bodies so that the reference host and the test fakes
// implement only what they use. The plug-in never deletes a host object; the
// protected destructors say so.
//
// Threads: the plug-in binds to the host (GetService, slot 29) in
// Initialize, which the host calls one at a time with OnStage and Release.
// A computation, which the host may run on any of its threads, several at
// once, reaches the registry through GetHostObject and QueryByGuid, so
// those two may be called on any thread. The HostUiService operations
// (texts, icons, fonts) and GetScreenDpi serve the layer, its parameter bar
// and its help balloon, and are called on the host's user-interface thread
// only. Each slot says which.
//
// Ownership: HostApp, every service GetService hands out and every object
// reached through them are the host's and live as long as the host; the
// plug-in keeps them but never releases or frees them (a DaySeries hold is
// the one thing it gives back, market_data.h). Buffers the plug-in passes
// stay the plug-in's, written by the host during the call only; texts the
// host returns stay the host's.
#ifndef QUILLMARK_INTERFACE_HOST_APP_H_
#define QUILLMARK_INTERFACE_HOST_APP_H_

#include <cstdint>

#include "interface/host_types.h"
#include "interface/abi.h"

namespace qm {

class IndicatorSet;
class IndicatorGroup;
class ChartIndicator;
class OutputTable;
class GroupCatalog;
class IndicatorCatalog;

// The host's main interface, handed to Initialize.
class HostApp {
 public:
  virtual void QM_CALL Unused0() {}
  virtual void QM_CALL Unused1() {}
  virtual void QM_CALL Unused2() {}
  virtual void QM_CALL Unused3() {}
  virtual void QM_CALL Unused4() {}
  virtual void QM_CALL Unused5() {}
  virtual void QM_CALL Unused6() {}
  // 7: copies the data root (NUL-terminated, ends in a separator) into `buffer`, at most `limit`
  // bytes. The host gives no result: the buffer alone says what the root is (the caller clears
  // it first, so a host that writes nothing leaves no root). `buffer` is the caller's. Any
  // thread: the data files are read in Initialize and the parameters saved as the plug-in
  // object, or the last part that outlives it, ends.
  virtual void QM_CALL GetDataRoot(char* buffer, int limit) = 0;
  virtual void QM_CALL Unused8() {}
  // 9: stores service `number` in *out (the caller's); nonzero on success. The service stays the
  // host's and is never released. Called in Initialize.
  virtual int QM_CALL GetService(int number, void** out) = 0;
  virtual void QM_CALL Unused10() {}
  virtual void QM_CALL Unused11() {}
  virtual void QM_CALL Unused12() {}
  virtual void QM_CALL Unused13() {}
  virtual void QM_CALL Unused14() {}
  virtual void QM_CALL Unused15() {}
  virtual void QM_CALL Unused16() {}
  virtual void QM_CALL Unused17() {}
  virtual void QM_CALL Unused18() {}
  virtual void QM_CALL Unused19() {}
  virtual void QM_CALL Unused20() {}
  virtual void QM_CALL Unused21() {}
  virtual void QM_CALL Unused22() {}
  virtual void QM_CALL Unused23() {}
  virtual void QM_CALL Unused24() {}
  virtual void QM_CALL Unused25() {}
  virtual void QM_CALL Unused26() {}
  virtual void QM_CALL Unused27() {}
  virtual void QM_CALL Unused28() {}
  // 29: an object of the host's that the plug-in only keeps: never called, never released.
  // Called in Initialize.
  virtual void* QM_CALL GetSlot29Object() = 0;
  virtual void QM_CALL Unused30() {}
  virtual void QM_CALL Unused31() {}
  virtual void QM_CALL Unused32() {}
  virtual void QM_CALL Unused33() {}
  virtual void QM_CALL Unused34() {}
  virtual void QM_CALL Unused35() {}
  virtual void QM_CALL Unused36() {}
  virtual void QM_CALL Unused37() {}
  virtual void QM_CALL Unused38() {}
  virtual void QM_CALL Unused39() {}
  virtual void QM_CALL Unused40() {}
  virtual void QM_CALL Unused41() {}
  virtual void QM_CALL Unused42() {}
  virtual void QM_CALL Unused43() {}
  virtual void QM_CALL Unused44() {}
  virtual void QM_CALL Unused45() {}
  virtual void QM_CALL Unused46() {}
  virtual void QM_CALL Unused47() {}
  virtual void QM_CALL Unused48() {}
  virtual void QM_CALL Unused49() {}
  virtual void QM_CALL Unused50() {}
  virtual void QM_CALL Unused51() {}
  virtual void QM_CALL Unused52() {}
  virtual void QM_CALL Unused53() {}
  virtual void QM_CALL Unused54() {}
  virtual void QM_CALL Unused55() {}
  virtual void QM_CALL Unused56() {}
  virtual void QM_CALL Unused57() {}
  virtual void QM_CALL Unused58() {}
  virtual void QM_CALL Unused59() {}
  virtual void QM_CALL Unused60() {}
  virtual void QM_CALL Unused61() {}
  virtual void QM_CALL Unused62() {}
  virtual void QM_CALL Unused63() {}
  virtual void QM_CALL Unused64() {}
  virtual void QM_CALL Unused65() {}
  virtual void QM_CALL Unused66() {}
  virtual void QM_CALL Unused67() {}
  virtual void QM_CALL Unused68() {}
  virtual void QM_CALL Unused69() {}
  virtual void QM_CALL Unused70() {}
  virtual void QM_CALL Unused71() {}
  virtual void QM_CALL Unused72() {}
  virtual void QM_CALL Unused73() {}
  virtual void QM_CALL Unused74() {}
  virtual void QM_CALL Unused75() {}
  virtual void QM_CALL Unused76() {}
  virtual void QM_CALL Unused77() {}
  virtual void QM_CALL Unused78() {}
  virtual void QM_CALL Unused79() {}
  virtual void QM_CALL Unused80() {}
  virtual void QM_CALL Unused81() {}
  virtual void QM_CALL Unused82() {}
  virtual void QM_CALL Unused83() {}
  virtual void QM_CALL Unused84() {}
  virtual void QM_CALL Unused85() {}
  virtual void QM_CALL Unused86() {}
  virtual void QM_CALL Unused87() {}
  virtual void QM_CALL Unused88() {}
  virtual void QM_CALL Unused89() {}
  virtual void QM_CALL Unused90() {}
  virtual void QM_CALL Unused91() {}
  virtual void QM_CALL Unused92() {}
  virtual void QM_CALL Unused93() {}
  virtual void QM_CALL Unused94() {}
  virtual void QM_CALL Unused95() {}
  virtual void QM_CALL Unused96() {}
  virtual void QM_CALL Unused97() {}
  virtual void QM_CALL Unused98() {}
  virtual void QM_CALL Unused99() {}
  virtual void QM_CALL Unused100() {}
  virtual void QM_CALL Unused101() {}
  virtual void QM_CALL Unused102() {}
  virtual void QM_CALL Unused103() {}
  virtual void QM_CALL Unused104() {}
  virtual void QM_CALL Unused105() {}
  virtual void QM_CALL Unused106() {}
  virtual void QM_CALL Unused107() {}
  virtual void QM_CALL Unused108() {}
  virtual void QM_CALL Unused109() {}
  virtual void QM_CALL Unused110() {}
  virtual void QM_CALL Unused111() {}
  virtual void QM_CALL Unused112() {}
  virtual void QM_CALL Unused113() {}
  virtual void QM_CALL Unused114() {}
  virtual void QM_CALL Unused115() {}
  virtual void QM_CALL Unused116() {}
  virtual void QM_CALL Unused117() {}
  virtual void QM_CALL Unused118() {}
  virtual void QM_CALL Unused119() {}
  virtual void QM_CALL Unused120() {}
  virtual void QM_CALL Unused121() {}
  virtual void QM_CALL Unused122() {}
  virtual void QM_CALL Unused123() {}
  virtual void QM_CALL Unused124() {}
  virtual void QM_CALL Unused125() {}
  virtual void QM_CALL Unused126() {}
  virtual void QM_CALL Unused127() {}
  virtual void QM_CALL Unused128() {}
  virtual void QM_CALL Unused129() {}
  virtual void QM_CALL Unused130() {}
  virtual void QM_CALL Unused131() {}
  virtual void QM_CALL Unused132() {}
  virtual void QM_CALL Unused133() {}
  virtual void QM_CALL Unused134() {}
  virtual void QM_CALL Unused135() {}
  virtual void QM_CALL Unused136() {}
  virtual void QM_CALL Unused137() {}
  virtual void QM_CALL Unused138() {}
  virtual void QM_CALL Unused139() {}
  virtual void QM_CALL Unused140() {}
  virtual void QM_CALL Unused141() {}
  virtual void QM_CALL Unused142() {}
  virtual void QM_CALL Unused143() {}
  // 144: the screen resolution in dots per inch; pixel sizes scale by value / 96.
  // User-interface thread.
  virtual int QM_CALL GetScreenDpi() = 0;

 protected:
  ~HostApp() = default;
};

// Service 100: the host's data objects.
class HostDataService {
 public:
  virtual void QM_CALL Unused0() {}
  // 1: the host's object of (kind, number), or null: (23, 193) the registry
  // provider, (7, 150) the QuoteSource. Owned by the host, never released.
  // Any thread: a computation looks the registry up through it. (Named apart
  // from the GDI function, which <windows.h> makes a macro of; only the slot
  // crosses the boundary.)
  virtual void* QM_CALL GetHostObject(int kind, int number) = 0;

 protected:
  ~HostDataService() = default;
};

// Service 45: texts, icons and fonts.
class HostUiService {
 public:
  virtual void QM_CALL Unused0() {}
  virtual void QM_CALL Unused1() {}
  virtual void QM_CALL Unused2() {}
  virtual void QM_CALL Unused3() {}
  virtual void QM_CALL Unused4() {}
  virtual void QM_CALL Unused5() {}
  virtual void QM_CALL Unused6() {}
  virtual void QM_CALL Unused7() {}
  // 8: loads text resource `id` of `module` into `buffer` (the caller's; at most
  // `size` bytes and a NUL). The host gives no result: the text in the buffer,
  // cut at its first NUL, is all there is. User-interface thread.
  virtual void QM_CALL LoadText(ModuleHandle module, int id, char* buffer, int size) = 0;
  virtual void QM_CALL Unused9() {}
  virtual void QM_CALL Unused10() {}
  virtual void QM_CALL Unused11() {}
  virtual void QM_CALL Unused12() {}
  virtual void QM_CALL Unused13() {}
  // 14: loads image `id` of `module` (type 1: an icon) at width x height; the
  // caller owns the result and destroys it. Null on failure. User-interface
  // thread.
  virtual IconHandle QM_CALL LoadIconImage(ModuleHandle module, int id, int type, int width, int height, int flags) = 0;
  virtual void QM_CALL Unused15() {}
  virtual void QM_CALL Unused16() {}
  virtual void QM_CALL Unused17() {}
  // 18: the character set of the host's fonts (low byte used). User-interface
  // thread.
  virtual int QM_CALL GetCharset() = 0;
  // 19: the face name of font `index`; owned by the host and valid during the
  // call into the plug-in that asked for it. User-interface thread.
  virtual const char* QM_CALL GetFaceName(int index) = 0;
  virtual void QM_CALL Unused20() {}
  virtual void QM_CALL Unused21() {}
  virtual void QM_CALL Unused22() {}
  virtual void QM_CALL Unused23() {}
  virtual void QM_CALL Unused24() {}
  virtual void QM_CALL Unused25() {}
  virtual void QM_CALL Unused26() {}
  virtual void QM_CALL Unused27() {}
  virtual void QM_CALL Unused28() {}
  virtual void QM_CALL Unused29() {}
  virtual void QM_CALL Unused30() {}
  virtual void QM_CALL Unused31() {}
  virtual void QM_CALL Unused32() {}
  virtual void QM_CALL Unused33() {}
  virtual void QM_CALL Unused34() {}
  virtual void QM_CALL Unused35() {}
  virtual void QM_CALL Unused36() {}
  virtual void QM_CALL Unused37() {}
  virtual void QM_CALL Unused38() {}
  virtual void QM_CALL Unused39() {}
  virtual void QM_CALL Unused40() {}
  virtual void QM_CALL Unused41() {}
  virtual void QM_CALL Unused42() {}
  virtual void QM_CALL Unused43() {}
  virtual void QM_CALL Unused44() {}
  virtual void QM_CALL Unused45() {}
  virtual void QM_CALL Unused46() {}
  virtual void QM_CALL Unused47() {}
  virtual void QM_CALL Unused48() {}
  virtual void QM_CALL Unused49() {}
  // 50: the font size base: fonts are value / 8 pixels high. User-interface
  // thread.
  virtual int QM_CALL GetFontSizeBase() = 0;

 protected:
  ~HostUiService() = default;
};

// HostDataService object (23, 193): hands out the IndicatorRegistry.
class RegistryProvider {
 public:
  virtual void QM_CALL Unused0() {}
  virtual void QM_CALL Unused1() {}
  virtual void QM_CALL Unused2() {}
  // 3: the interface with identifier *id (the caller's), or null. Owned by the
  // host, never released. Any thread, as GetHostObject.
  virtual void* QM_CALL QueryByGuid(const HostGuid* id) = 0;

 protected:
  ~RegistryProvider() = default;
};


}  // namespace qm

#endif  // QUILLMARK_INTERFACE_HOST_APP_H_
