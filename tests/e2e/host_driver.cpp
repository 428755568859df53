// Opens the configured start-up window of the shell on the address given as
// the only argument, through the real application object and backend, and
// prints every text its pages post. The page ends the run by posting "done".

#include <iostream>

#include "shell/host/gtk/gtk_host.hpp"
#include "shell/runtime/application.hpp"
#include "src/builtin_config.hpp"

namespace {

class PrintingChannel : public shell::runtime::PageChannel {
 public:
  explicit PrintingChannel(shell::runtime::Host& host) : host_(host) {}
  void on_page_message(const shell::runtime::WindowRecord& window,
                       shell::runtime::PageMessage message) override {
    std::cout << "message " << window.label << ": " << message.text << std::endl;
    if (message.text == "done") host_.destroy_window(window.id);
  }
  void on_window_event(const shell::runtime::WindowRecord&,
                       const shell::runtime::WindowEvent&) override {}
  bool on_close_requested(const shell::runtime::WindowRecord&) override { return true; }

 private:
  shell::runtime::Host& host_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: host_driver <address>\n";
    return 2;
  }
  shell::runtime::ShellConfig config =
      shell::app::build_shell_config({"http://127.0.0.1", "127.0.0.1"}, {});
  config.windows.at(0).url = argv[1];
  auto host = shell::host::gtk::create_gtk_host({config.identifier, config.package.product_name,
                                                 config.default_icon, TIVALONA_PAGE_EXTENSION_DIR});
  if (!host) {
    std::cerr << "error while running application: " << host.error() << std::endl;
    return 101;
  }
  shell::runtime::Application app(config, **host, "driver");
  PrintingChannel channel(**host);
  app.set_page_channel(&channel);
  auto status = app.run();
  if (!status) {
    std::cerr << "error while running application: " << status.error() << std::endl;
    return 101;
  }
  return *status;
}
