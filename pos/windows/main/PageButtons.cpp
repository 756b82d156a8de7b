#include "pos/windows/main/PageButtons.h"

#include "foundation/Qorvlocale.h"
#include "ui/controls/Qorvbuttons.h"

namespace {

struct CPageButton {
  const char* picture;
  const char* activePicture;  // empty: none
  const char* caption;
  const char* command;
};

constexpr CPageButton kPageButtons[] = {
    {"pay.png", "pay_active.png", "Tillora->Payment Page", "PaymentPage"},
    {"online_bill.png", "online_bill_active.png", "Tillora->Online Bill", "OnlineBillPage"},
    {"local_bill.png", "local_bill_active.png", "Tillora->Local Bill", "LocalBillPage"},
    {"settings.png", "", "Tillora->Options", "Settings"},
    {"languages.png", "", "Tillora->Languages", "Languages"},
    {"liveupdate.png", "", "Tillora->Live Update", "LiveUpdate"},
    {"about.png", "", "Tillora->About", "About"},
    {"exit.png", "", "Tillora->Exit", "Exit"},
};

}  // namespace

void FillPageButtons(CQorvButtons& bar, const std::string& skinsDir) {
  bar.Clear();
  for (const CPageButton& page : kPageButtons) {
    CQorvImageButton* button = bar.AddPictureButton(skinsDir + page.picture);
    if (!button) continue;
    if (*page.activePicture) button->SelectedPicture = skinsDir + page.activePicture;
    button->SetText(Translate(page.caption));
    button->CommandName = page.command;
  }
  bar.Arrange();
}

std::vector<std::string> PageButtonPictures(const std::string& skinsDir) {
  std::vector<std::string> pictures;
  for (const CPageButton& page : kPageButtons) {
    pictures.push_back(skinsDir + page.picture);
    if (*page.activePicture) pictures.push_back(skinsDir + page.activePicture);
  }
  return pictures;
}
