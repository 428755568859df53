// The client's part inside the engine's web processes. Every document gets
// its host channel, `window.ipc`, from here rather than from a page script,
// so the channel knows which document it belongs to: what a top document
// posts reaches the host stamped with that document's identity and its own
// address. The address of the window (the engine's "current" address)
// follows a load as soon as it starts and through its redirects, while the
// document that started it keeps running; it is never the ground for
// trusting a text.

#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <memory>
#include <string>

#include "shell/host/gtk/page_protocol.hpp"

namespace {

using shell::host::gtk::kDocumentCheckName;
using shell::host::gtk::kDocumentStartedMessage;
using shell::host::gtk::kPageMessageMessage;

template <class T>
struct GObjectRelease {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using Owned = std::unique_ptr<T, GObjectRelease<T>>;

// Which document a frame shows, kept on the engine's frame object so that it
// goes with the frame.
GQuark shown_document_quark() {
  return g_quark_from_static_string("tivalona-shown-document");
}

void set_shown(WebKitFrame* frame, std::uint64_t document) {
  g_object_set_qdata_full(G_OBJECT(frame), shown_document_quark(), new std::uint64_t(document),
                          [](gpointer p) { delete static_cast<std::uint64_t*>(p); });
}

class Extension {
 public:
  explicit Extension(WebKitWebExtension* extension)
      : extension_(extension),
        // Identities must not repeat across the web processes of one run:
        // each process starts at a random point.
        next_document_((std::uint64_t(g_random_int()) << 31) | 1) {}

  WebKitWebExtension* extension() const { return extension_; }
  std::uint64_t new_document() { return next_document_++; }

 private:
  WebKitWebExtension* extension_;
  std::uint64_t next_document_;
};

// What one of a document's window functions knows of the document. Owned by
// the function; holds no script value and only a weak reference to the
// frame, so nothing here keeps a document or a frame alive.
class DocumentRecord {
 public:
  DocumentRecord(Extension* extension, WebKitWebPage* page, WebKitFrame* frame,
                 std::uint64_t document)
      : extension_(extension),
        page_(webkit_web_page_get_id(page)),
        document_(document),
        top_(webkit_frame_is_main_frame(frame)) {
    g_weak_ref_init(&frame_, frame);
  }
  ~DocumentRecord() { g_weak_ref_clear(&frame_); }
  DocumentRecord(const DocumentRecord&) = delete;
  DocumentRecord& operator=(const DocumentRecord&) = delete;

  std::uint64_t document() const { return document_; }
  bool top() const { return top_; }
  WebKitWebPage* page() const {
    return webkit_web_extension_get_page(extension_->extension(), page_);
  }
  // Whether the frame still shows this document.
  bool current() {
    Owned<WebKitFrame> frame(static_cast<WebKitFrame*>(g_weak_ref_get(&frame_)));
    if (!frame) return false;
    const auto* shown = static_cast<const std::uint64_t*>(
        g_object_get_qdata(G_OBJECT(frame.get()), shown_document_quark()));
    return shown && *shown == document_;
  }

 private:
  Extension* extension_;
  std::uint64_t page_;
  std::uint64_t document_;
  bool top_;
  GWeakRef frame_;
};

void delete_record(gpointer record) {
  delete static_cast<DocumentRecord*>(record);
}

std::string property_text(JSCValue* object, const char* name) {
  Owned<JSCValue> value(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get())) return {};
  gchar* text = jsc_value_to_string(value.get());
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

// The document's own address, as its `location` tells it: location and its
// href cannot be redefined by page scripts, and they name the document that
// runs, not a load under way.
std::string document_address(JSCContext* context) {
  Owned<JSCValue> global(jsc_context_get_global_object(context));
  Owned<JSCValue> location(jsc_value_object_get_property(global.get(), "location"));
  if (!location || !jsc_value_is_object(location.get())) return {};
  return property_text(location.get(), "href");
}

void post(JSCValue* message, gpointer data) {
  auto* record = static_cast<DocumentRecord*>(data);
  if (!jsc_value_is_string(message)) return;  // the channel carries texts only
  // A document that has ended posts nothing, whoever still holds its function.
  if (!record->current()) return;
  WebKitWebPage* page = record->page();
  if (!page) return;
  gchar* text = jsc_value_to_string(message);
  std::uint64_t document = 0;
  std::string source;
  if (record->top()) {
    source = document_address(jsc_value_get_context(message));
    if (!source.empty()) document = record->document();
  }
  GVariant* parameters =
      g_variant_new("(tss)", guint64(document), source.c_str(), text ? text : "");
  g_free(text);
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(kPageMessageMessage, parameters), nullptr, nullptr, nullptr);
}

gboolean is_document(JSCValue* candidate, gpointer data) {
  auto* record = static_cast<DocumentRecord*>(data);
  if (!record->top() || !jsc_value_is_string(candidate) || !record->current()) return FALSE;
  gchar* text = jsc_value_to_string(candidate);
  const bool same = text && std::to_string(record->document()) == text;
  g_free(text);
  return same;
}

// Defines `name` on `object`: read-only, not configurable, not enumerable.
void define_fixed(JSCValue* object, const char* name, JSCValue* value) {
  jsc_value_object_define_property_data(object, name, JSCValuePropertyFlags(0), value);
}

void window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer data) {
  auto* extension = static_cast<Extension*>(data);
  Owned<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
  if (!context) return;
  const std::uint64_t document = extension->new_document();
  set_shown(frame, document);

  // Each function owns a record of its own: their lives end apart.
  Owned<JSCValue> post_function(
      jsc_value_new_function(context.get(), "postMessage", G_CALLBACK(post),
                             new DocumentRecord(extension, page, frame, document), delete_record,
                             G_TYPE_NONE, 1, JSC_TYPE_VALUE));
  Owned<JSCValue> channel(jsc_value_new_object(context.get(), nullptr, nullptr));
  define_fixed(channel.get(), "postMessage", post_function.get());
  Owned<JSCValue> global(jsc_context_get_global_object(context.get()));
  // No page script has run yet: Object.freeze is still the engine's own.
  Owned<JSCValue> object_constructor(jsc_value_object_get_property(global.get(), "Object"));
  Owned<JSCValue> frozen(jsc_value_object_invoke_method(
      object_constructor.get(), "freeze", JSC_TYPE_VALUE, channel.get(), G_TYPE_NONE));
  define_fixed(global.get(), "ipc", channel.get());

  if (!webkit_frame_is_main_frame(frame)) return;
  Owned<JSCValue> check_function(
      jsc_value_new_function(context.get(), kDocumentCheckName, G_CALLBACK(is_document),
                             new DocumentRecord(extension, page, frame, document), delete_record,
                             G_TYPE_BOOLEAN, 1, JSC_TYPE_VALUE));
  define_fixed(global.get(), kDocumentCheckName, check_function.get());
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new(kDocumentStartedMessage, g_variant_new("(t)", guint64(document))),
      nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* web_extension) {
  // Lives as long as the extension object, which lives as long as the process.
  auto* extension = new Extension(web_extension);
  g_object_set_data_full(G_OBJECT(web_extension), "tivalona-extension", extension,
                         [](gpointer p) { delete static_cast<Extension*>(p); });
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(window_object_cleared), extension);
}
