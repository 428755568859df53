#pragma once

// The "Notification" module: permission queries answered with fixed values
// (permission is always denied); sending a notification is refused.

#include "shell/modules/answer_module.hpp"

namespace shell::modules {

class NotificationModule final : public AnswerModule {
 public:
  NotificationModule();
};

}  // namespace shell::modules
