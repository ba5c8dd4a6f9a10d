/*
 * Holds one Windows module handle: load opens it, entry looks addresses up in it and the
 * destructor drops it, so a function pointer got through bind must not outlive its VendorLibrary.
 */
#include <windows.h>

#include "backend/vendor_library.h"

namespace pager {

std::unique_ptr<VendorLibrary> VendorLibrary::load(const wchar_t* name) {
    HMODULE m = LoadLibraryExW(name, nullptr,
                               LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!m) return nullptr;
    return std::unique_ptr<VendorLibrary>(new VendorLibrary(m));
}

VendorLibrary::~VendorLibrary() {
    FreeLibrary(static_cast<HMODULE>(module_));
}

void* VendorLibrary::entry(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name));
}

} // namespace pager
