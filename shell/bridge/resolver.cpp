#include "shell/bridge/resolver.hpp"

#include <exception>
#include <utility>

#include "shell/bridge/reply_script.hpp"

namespace shell::bridge {

Resolver::Resolver(PageSink& sink, runtime::WindowId window, runtime::DocumentId document,
                   std::uint32_t callback, std::uint32_t error)
    : sink_(&sink),
      window_(window),
      document_(document),
      callback_(callback),
      error_(error),
      settled_(std::make_shared<std::atomic<bool>>(false)) {}

void Resolver::resolve(const support::Json& value) const {
  answer(callback_, value);
}

void Resolver::reject(const support::Json& value) const {
  answer(error_, value);
}

void Resolver::answer(std::uint32_t callback, const support::Json& value) const {
  if (settled_->exchange(true)) return;
  // The script is built on the answering thread: large answers are
  // serialised away from the main thread. An answer that cannot be written
  // (memory ran out) is answered as a failure to serialise it.
  std::string script;
  try {
    script = reply_script(callback, value);
  } catch (const std::exception& failure) {
    script = reply_script(error_, support::Json(failure.what()));
  }
  sink_->run_in_document(window_, document_, std::move(script));
}

}  // namespace shell::bridge
