#pragma once

// COM on our side: owned interface pointers, strings the callee allocated,
// and handler objects made from a function.

#include <windows.h>
// After windows.h, which leaves it out when lean.
#include <ole2.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>

namespace shell::host::win32 {

// The interface identifier of `Interface`. mingw's __uuidof knows only the
// interfaces its own headers declare, so each one we query or implement is
// named once with TIVALONA_COM_IID, beside its declaration (OLE's here,
// WebView2's in webview2_sdk.hpp).
template <class Interface>
const IID& iid_of();

}  // namespace shell::host::win32

// At global scope: iid_of<Interface> is the system's IID_<Interface>.
#define TIVALONA_COM_IID(Interface)                           \
  template <>                                                 \
  inline const IID& shell::host::win32::iid_of<Interface>() { \
    return IID_##Interface;                                   \
  }

TIVALONA_COM_IID(IUnknown)
TIVALONA_COM_IID(IStream)
TIVALONA_COM_IID(IDropTarget)

namespace shell::host::win32 {

// One reference to a COM object, released exactly once.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}  // NOLINT: as a null pointer
  // Takes a reference of its own.
  explicit ComPtr(T* pointer) : pointer_(pointer) {
    if (pointer_) pointer_->AddRef();
  }
  // Takes over a reference the caller holds.
  static ComPtr adopt(T* pointer) {
    ComPtr owned;
    owned.pointer_ = pointer;
    return owned;
  }
  ComPtr(const ComPtr& other) : ComPtr(other.pointer_) {}
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComPtr() { reset(); }

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  // The slot of an out parameter; what was held is released first.
  T** put() {
    reset();
    return &pointer_;
  }
  void reset() {
    if (pointer_) std::exchange(pointer_, nullptr)->Release();
  }

  // Another interface of the same object; empty when it has none.
  template <class U>
  ComPtr<U> as() const {
    ComPtr<U> other;
    if (pointer_) pointer_->QueryInterface(iid_of<U>(), reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  T* pointer_ = nullptr;
};

// A string a COM call handed out, freed with CoTaskMemFree.
class CoTaskString {
 public:
  CoTaskString() = default;
  ~CoTaskString() { CoTaskMemFree(text_); }
  CoTaskString(const CoTaskString&) = delete;
  CoTaskString& operator=(const CoTaskString&) = delete;

  wchar_t** put() {
    CoTaskMemFree(std::exchange(text_, nullptr));
    return &text_;
  }
  std::wstring_view view() const { return text_ ? std::wstring_view(text_) : std::wstring_view(); }

 private:
  wchar_t* text_ = nullptr;
};

// Reference counting for objects of ours that implement one interface.
template <class Interface>
class ComObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_of<Interface>())) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> references_{1};
};

namespace detail {

template <class Interface, class Method>
class Callback;

// A handler interface (one Invoke) carried out by a function.
template <class Interface, class Owner, class... Arguments>
class Callback<Interface, HRESULT (STDMETHODCALLTYPE Owner::*)(Arguments...)> final
    : public ComObject<Interface> {
 public:
  explicit Callback(std::function<HRESULT(Arguments...)> function)
      : function_(std::move(function)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override {
    // The call may drop every other reference (an event handler whose call
    // closes the web view removes itself); the handler lives until it is over.
    const ComPtr<Interface> self(this);
    return function_(arguments...);
  }

 private:
  std::function<HRESULT(Arguments...)> function_;
};

}  // namespace detail

// A handler object of `Interface` whose Invoke calls `function`.
template <class Interface, class Function>
ComPtr<Interface> make_callback(Function function) {
  using Object = detail::Callback<Interface, decltype(&Interface::Invoke)>;
  return ComPtr<Interface>::adopt(new Object(std::move(function)));
}

}  // namespace shell::host::win32
