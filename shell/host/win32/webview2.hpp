#pragma once

// The product's web view: Microsoft WebView2, created step by step with the
// product's settings on a window of ours.

#include <windows.h>

#include <functional>

#include "shell/host/win32/webview.hpp"
#include "shell/support/result.hpp"

struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

namespace shell::host::win32 {

// CreateCoreWebView2EnvironmentWithOptions: browser executable folder, data
// folder, options and the handler that receives the environment.
using CreateEnvironment = std::function<HRESULT(
    const wchar_t* browser_folder, const wchar_t* data_folder, ICoreWebView2EnvironmentOptions*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*)>;

// The runtime arguments a window gets unless it gives its own.
inline constexpr const char* kDefaultBrowserArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";

// Added to the default and to a window's own arguments alike: music has to
// start with nobody at the PC to click, and the runtime refuses play() with
// sound before a user gesture.
inline constexpr const char* kAutoplayArgument = "--autoplay-policy=no-user-gesture-required";

// Web views from the installed runtime through the WebView2 loader that
// ships beside the executable, loaded with the first web view.
WebviewFactory webview2_factory();

// Web views whose environments `create` makes.
WebviewFactory webview2_factory(CreateEnvironment create);

// CreateCoreWebView2EnvironmentWithOptions of WebView2Loader.dll in the
// executable's own folder (never the current folder or the search path).
support::Result<CreateEnvironment> load_webview2_loader();

}  // namespace shell::host::win32
