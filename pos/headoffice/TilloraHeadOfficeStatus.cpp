#include "pos/headoffice/TilloraHeadOfficeStatus.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlocale.h"

#include <utility>

CTilloraHeadOfficeReport CTilloraHeadOfficeStatus::Get() const {
  const std::lock_guard<std::mutex> lock(m_Lock);
  return m_Report;
}

void CTilloraHeadOfficeStatus::Set(CTilloraHeadOfficeReport report) {
  const std::lock_guard<std::mutex> lock(m_Lock);
  m_Report = std::move(report);
}

std::string CTilloraHeadOfficeStatus::Text() const {
  const CTilloraHeadOfficeReport report = Get();
  switch (report.State) {
    case ETilloraHeadOfficeState::Off:
      return {};
    case ETilloraHeadOfficeState::Sent:
      return Translate("Tillora->Head office: all sent");
    case ETilloraHeadOfficeState::Waiting: {
      std::string text = TranslateFormat(
          "Tillora->Head office: %s waiting since %s", std::to_string(report.Waiting),
          CQorvAppUtil::FormatDateTime("hh:nn", report.WaitingSince));
      if (!report.Reason.empty()) text += " (" + report.Reason + ")";
      return text;
    }
    case ETilloraHeadOfficeState::Refused:
      return TranslateFormat("Tillora->Head office refused: %s", report.Reason);
  }
  return {};
}
