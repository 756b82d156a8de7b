#include "pos/windows/about/FormTilloraAbout.h"

namespace {

constexpr int kWidth = 669;
constexpr int kHeight = 570;

}  // namespace

TFormTilloraAbout::TFormTilloraAbout(CQorvFormContext& context, QWidget* owner,
                                     const IQorvClock& clock)
    : TQorvFormAbout(context, "FormTilloraAbout", owner, clock) {
  resize(kWidth, kHeight);
}

TFormTilloraAbout* ShowAbout(CQorvFormContext& context, QWidget* owner, const IQorvClock& clock) {
  auto* about = new TFormTilloraAbout(context, owner, clock);  // frees itself
  about->setWindowModality(Qt::ApplicationModal);
  about->show();
  return about;
}
