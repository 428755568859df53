/*
 * Decoding a command already yields its reply, so the task handed back has only that finished
 * answer to carry.
 */
#include "shell/modules/answer_module.hpp"

#include <utility>

#include "shell/modules/module_arguments.hpp"

namespace shell::modules {

AnswerModule::AnswerModule(std::string name, Commands commands)
    : name_(std::move(name)), commands_(std::move(commands)) {}

support::Result<bridge::ModuleTask> AnswerModule::prepare(const support::JsonInput& message,
                                                          const runtime::WindowRecord&) {
  auto answer = commands_.decode(message);
  // A message that fails to decode ends here, before any task exists.
  if (!answer) return std::move(answer).take_error();
  return answer_task(std::move(*answer));
}

}  // namespace shell::modules
