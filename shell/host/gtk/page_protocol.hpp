#pragma once

// What the client's extension in the engine's web processes and the GTK host
// say to each other. Shared by both sides: keep it free of anything but names.

namespace shell::host::gtk {

// The file of the web process extension, in the folder given to the engine.
inline constexpr const char* kPageExtensionFile = "libtivalona-page.so";

// Web process -> host, for a top document whose window object is new:
// (t document). Everything that document posts comes after it.
inline constexpr const char* kDocumentStartedMessage = "tivalona:document-started";
// Web process -> host: (t document, s source, s text). A top document gives
// its identity and its own address (never that of a load under way); a
// subframe gives 0 and "".
inline constexpr const char* kPageMessageMessage = "tivalona:page-message";

// The function each document's window holds that answers whether a document
// identity (as a decimal text) is its own. Scripts the host means for one
// document ask it first.
inline constexpr const char* kDocumentCheckName = "__BRIDGE_DOCUMENT__";

}  // namespace shell::host::gtk
