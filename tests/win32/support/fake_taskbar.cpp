/*
 * Registers a class factory for CLSID_TaskbarList with COM while a FakeTaskbar lives, so creating
 * that class in this process gives a recording object. The objects it makes append their calls to
 * the `calls` list of that FakeTaskbar, which must therefore outlive whatever still holds one. COM
 * must be initialised on the thread first, or the registration fails.
 */
#include "tests/win32/support/fake_taskbar.hpp"

// After windows.h.
#include <shobjidl.h>

#include "shell/host/win32/com.hpp"

TIVALONA_COM_IID(ITaskbarList)
TIVALONA_COM_IID(IClassFactory)

namespace shell::win32_test {

namespace {

using host::win32::ComObject;
using host::win32::ComPtr;

class TaskbarList final : public ComObject<ITaskbarList> {
 public:
  explicit TaskbarList(FakeTaskbar& fake) : fake_(fake) {}
  HRESULT STDMETHODCALLTYPE HrInit() override { return note("HrInit", nullptr); }
  HRESULT STDMETHODCALLTYPE AddTab(HWND window) override { return note("AddTab", window); }
  HRESULT STDMETHODCALLTYPE DeleteTab(HWND window) override { return note("DeleteTab", window); }
  HRESULT STDMETHODCALLTYPE ActivateTab(HWND window) override {
    return note("ActivateTab", window);
  }
  HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND window) override {
    return note("SetActiveAlt", window);
  }

 private:
  HRESULT note(const char* call, HWND window) {
    fake_.calls.emplace_back(call, window);
    return S_OK;
  }
  FakeTaskbar& fake_;
};

class Factory final : public ComObject<IClassFactory> {
 public:
  explicit Factory(FakeTaskbar& fake) : fake_(fake) {}
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // `list` owns the object's first reference and QueryInterface adds the caller's, so an
    // interface it lacks leaves nothing behind.
    auto list = ComPtr<ITaskbarList>::adopt(new TaskbarList(fake_));
    return list->QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  FakeTaskbar& fake_;
};

}  // namespace

FakeTaskbar::FakeTaskbar() {
  auto factory = ComPtr<IClassFactory>::adopt(new Factory(*this));
  if (FAILED(CoRegisterClassObject(CLSID_TaskbarList, factory.get(), CLSCTX_INPROC_SERVER,
                                   REGCLS_MULTIPLEUSE, &cookie_))) {
    // Zero means not registered: registered() then answers false and the destructor revokes
    // nothing.
    cookie_ = 0;
  }
}

FakeTaskbar::~FakeTaskbar() {
  if (cookie_) CoRevokeClassObject(cookie_);
}

}  // namespace shell::win32_test
