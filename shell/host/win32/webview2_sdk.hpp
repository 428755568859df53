#pragma once

// The WebView2 SDK's headers as mingw-w64 takes them: its own headers stand
// in for the Windows SDK files the SDK includes (webview2_shim/), and each
// interface we query or implement has its identifier named for iid_of.

#include <windows.h>
// After windows.h.
#include <ole2.h>

#include "shell/host/win32/com.hpp"

// The SDK's options header combines flags in constant expressions, which
// mingw-w64's flag operators (not constexpr) cannot do.
#undef DEFINE_ENUM_FLAG_OPERATORS
#define DEFINE_ENUM_FLAG_OPERATORS(E) \
  extern "C++" {                      \
  constexpr E operator|(E a, E b) {   \
    return E(int(a) | int(b));        \
  }                                   \
  inline E& operator|=(E& a, E b) {   \
    return a = a | b;                 \
  }                                   \
  constexpr E operator&(E a, E b) {   \
    return E(int(a) & int(b));        \
  }                                   \
  inline E& operator&=(E& a, E b) {   \
    return a = a & b;                 \
  }                                   \
  constexpr E operator~(E a) {        \
    return E(~int(a));                \
  }                                   \
  constexpr E operator^(E a, E b) {   \
    return E(int(a) ^ int(b));        \
  }                                   \
  inline E& operator^=(E& a, E b) {   \
    return a = a ^ b;                 \
  }                                   \
  }

// The SDK's headers, found through the include path the build gives.
#include <WebView2.h>
#include <WebView2EnvironmentOptions.h>

#define TIVALONA_WEBVIEW2_IID(Interface)                      \
  template <>                                                 \
  inline const IID& shell::host::win32::iid_of<Interface>() { \
    return IID_##Interface;                                   \
  }

TIVALONA_WEBVIEW2_IID(ICoreWebView2)
TIVALONA_WEBVIEW2_IID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
TIVALONA_WEBVIEW2_IID(ICoreWebView2ContentLoadingEventArgs)
TIVALONA_WEBVIEW2_IID(ICoreWebView2ContentLoadingEventHandler)
TIVALONA_WEBVIEW2_IID(ICoreWebView2Controller)
TIVALONA_WEBVIEW2_IID(ICoreWebView2Controller2)
TIVALONA_WEBVIEW2_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
TIVALONA_WEBVIEW2_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
TIVALONA_WEBVIEW2_IID(ICoreWebView2Environment)
TIVALONA_WEBVIEW2_IID(ICoreWebView2EnvironmentOptions)
TIVALONA_WEBVIEW2_IID(ICoreWebView2EnvironmentOptions2)
TIVALONA_WEBVIEW2_IID(ICoreWebView2EnvironmentOptions3)
TIVALONA_WEBVIEW2_IID(ICoreWebView2EnvironmentOptions4)
TIVALONA_WEBVIEW2_IID(ICoreWebView2EnvironmentOptions5)
TIVALONA_WEBVIEW2_IID(ICoreWebView2EnvironmentOptions6)
TIVALONA_WEBVIEW2_IID(ICoreWebView2EnvironmentOptions7)
TIVALONA_WEBVIEW2_IID(ICoreWebView2EnvironmentOptions8)
TIVALONA_WEBVIEW2_IID(ICoreWebView2ExecuteScriptCompletedHandler)
TIVALONA_WEBVIEW2_IID(ICoreWebView2HttpHeadersCollectionIterator)
TIVALONA_WEBVIEW2_IID(ICoreWebView2HttpRequestHeaders)
TIVALONA_WEBVIEW2_IID(ICoreWebView2HttpResponseHeaders)
TIVALONA_WEBVIEW2_IID(ICoreWebView2NavigationCompletedEventArgs)
TIVALONA_WEBVIEW2_IID(ICoreWebView2NavigationCompletedEventHandler)
TIVALONA_WEBVIEW2_IID(ICoreWebView2ProcessFailedEventArgs)
TIVALONA_WEBVIEW2_IID(ICoreWebView2ProcessFailedEventHandler)
TIVALONA_WEBVIEW2_IID(ICoreWebView2Settings)
TIVALONA_WEBVIEW2_IID(ICoreWebView2Settings2)
TIVALONA_WEBVIEW2_IID(ICoreWebView2Settings3)
TIVALONA_WEBVIEW2_IID(ICoreWebView2Settings4)
TIVALONA_WEBVIEW2_IID(ICoreWebView2Settings5)
TIVALONA_WEBVIEW2_IID(ICoreWebView2WebMessageReceivedEventArgs)
TIVALONA_WEBVIEW2_IID(ICoreWebView2WebMessageReceivedEventHandler)
TIVALONA_WEBVIEW2_IID(ICoreWebView2WebResourceRequest)
TIVALONA_WEBVIEW2_IID(ICoreWebView2WebResourceRequestedEventArgs)
TIVALONA_WEBVIEW2_IID(ICoreWebView2WebResourceRequestedEventHandler)
TIVALONA_WEBVIEW2_IID(ICoreWebView2WebResourceResponse)
TIVALONA_WEBVIEW2_IID(ICoreWebView2WindowCloseRequestedEventHandler)

#undef TIVALONA_WEBVIEW2_IID
