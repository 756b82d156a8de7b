// The yardstick of the start-up benchmark: a bare Qt window of the main window's size that, once
// shown, answers on the local message channel as the till's main window does, and ends on
// "shutdown_app". With "--floor <probe library>" it also does the least the till's first window
// cannot leave out: the till's look and font, a line of text, and the printer probe loaded.
#include "foundation/platform/Qorvlocalchannel.h"
#include "printing/Qorvvcl.h"
#include "ui/platform/Qorvqtlook.h"
#include "ui/platform/Qorvqtmainloop.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

namespace {

class CBareWindow final : public QWidget {
 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (!m_Channel.GetPath().empty()) return;
    std::string error;
    m_Channel.Listen(
        "TilloraBenchBareWindow",
        [](const std::string& text) {
          if (text.find("shutdown_app") != std::string::npos) QApplication::quit();
          return 0;
        },
        error);
  }

 private:
  QorvPlatform::CQorvChannelListener m_Channel;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  CQorvQtMainLoop loop;
  QorvSetMainLoop(&loop);
  CBareWindow window;
  window.setFixedSize(780, 563);
  std::unique_ptr<QLabel> text;
  if (argc == 3 && std::string_view(argv[1]) == "--floor") {
    QorvApplyLook();
    text = std::make_unique<QLabel>("Tillora", &window);
    std::string error;
    if (!QorvVclDelegate().Load(argv[2], error)) return 1;
  }
  window.show();
  const int result = QApplication::exec();
  QorvSetMainLoop(nullptr);
  return result;
}
