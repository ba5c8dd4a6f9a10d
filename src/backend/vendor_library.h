// A USB adapter's vendor library on Windows (WCH's CH341DLLA64.DLL, FTDI's
// FTD2XX.DLL), loaded at run time by its name: beside the .exe first (a
// stand-in or the copy a release ships), then the driver's copy in
// System32, never the current folder, where any file could be planted.
#pragma once

#include <memory>

namespace pager {

class VendorLibrary {
  public:
    // nullptr when the library is in neither place.
    static std::unique_ptr<VendorLibrary> load(const wchar_t* name);
    ~VendorLibrary();
    VendorLibrary(const VendorLibrary&) = delete;
    VendorLibrary& operator=(const VendorLibrary&) = delete;

    // `fn` bound to the library's entry point `name`; false when it has none.
    template <class Fn> bool bind(Fn& fn, const char* name) const {
        fn = reinterpret_cast<Fn>(entry(name));
        return fn != nullptr;
    }

  private:
    explicit VendorLibrary(void* module) : module_(module) {}
    void* entry(const char* name) const;
    void* module_;
};

} // namespace pager
