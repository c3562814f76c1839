// Small value types of the boundary: interface identifiers and the opaque
// handles of the windowing system, which the portable code only passes on.
#ifndef QUILLMARK_INTERFACE_HOST_TYPES_H_
#define QUILLMARK_INTERFACE_HOST_TYPES_H_

#include <cstdint>

namespace qm {

// A 16-byte interface identifier in the Windows GUID layout.
struct HostGuid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};
static_assert(sizeof(HostGuid) == 16);

// {87301177-FF67-4EB8-B68E-9AA43FB4D327}: the host's IndicatorRegistry.
constexpr HostGuid kIndicatorRegistryId = {
    0x87301177, 0xFF67, 0x4EB8, {0xB6, 0x8E, 0x9A, 0xA4, 0x3F, 0xB4, 0xD3, 0x27}};

using ModuleHandle = void*;   // HINSTANCE
using WindowHandle = void*;   // HWND
using DeviceContext = void*;  // HDC
using IconHandle = void*;     // HICON
using FontHandle = void*;     // HFONT

}  // namespace qm

#endif  // QUILLMARK_INTERFACE_HOST_TYPES_H_
