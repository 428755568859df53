// The part of the Windows Runtime C++ Template Library that the WebView2
// SDK's WebView2EnvironmentOptions.h builds its classic COM classes on,
// which mingw-w64 does not ship: a class implementing a list of interfaces
// (Implements) and the reference counting of a finished class
// (RuntimeClass). Interface identifiers come from iid_of.
#pragma once

#include <ole2.h>
#include <windows.h>

#include <atomic>
#include <type_traits>

#include "shell/host/win32/com.hpp"

namespace Microsoft::WRL {

enum RuntimeClassType { WinRt = 0x0001, ClassicCom = 0x0002 };

template <unsigned int Flags>
struct RuntimeClassFlags {};

template <class Flags, class First, class... Rest>
class Implements : public First, public Rest... {
 public:
  using IsImplements = void;

 protected:
  virtual ~Implements() = default;

  void* find_interface(REFIID iid) {
    using shell::host::win32::iid_of;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_of<First>())) {
      return static_cast<First*>(this);
    }
    void* found = nullptr;
    ((found = found                             ? found
              : IsEqualIID(iid, iid_of<Rest>()) ? static_cast<void*>(static_cast<Rest*>(this))
                                                : nullptr),
     ...);
    return found;
  }
};

namespace Details {

template <class T, class = void>
struct IsImplements : std::false_type {};
template <class T>
struct IsImplements<T, std::void_t<typename T::IsImplements>> : std::true_type {};

template <class Flags, class... Bases>
struct BaseOf {
  using type = Implements<Flags, Bases...>;
};
// A class made of Implements already is taken as it is.
template <class Flags, class Base>
struct BaseOf<Flags, Base> {
  using type = std::conditional_t<IsImplements<Base>::value, Base, Implements<Flags, Base>>;
};

}  // namespace Details

// Created with one reference, which the creator takes over.
template <class Flags, class... Bases>
class RuntimeClass : public Details::BaseOf<Flags, Bases...>::type {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = this->find_interface(iid);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  RuntimeClass() = default;
  ~RuntimeClass() override = default;

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace Microsoft::WRL
