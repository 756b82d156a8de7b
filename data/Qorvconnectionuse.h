#pragma once

#include "data/Qorvtsql.h"
#include "foundation/Qorvlocale.h"

#include <string>

// A piece of work on the calling thread's connection of a session: when the thread held no
// connection before, the one the work took is given back at the end.
class CQorvConnectionUse {
 public:
  explicit CQorvConnectionUse(CQorvTSql* session)
      : m_Session(session), m_HeldBefore(!session || session->HoldsConnection()) {}
  ~CQorvConnectionUse() {
    if (!m_HeldBefore) m_Session->ReleaseConnection();
  }
  CQorvConnectionUse(const CQorvConnectionUse&) = delete;
  CQorvConnectionUse& operator=(const CQorvConnectionUse&) = delete;

  // False with "Null pointer assigned." without a session.
  bool HasSession(std::string& error) const {
    if (m_Session) return true;
    error = Translate("Null pointer assigned.");
    return false;
  }

 private:
  CQorvTSql* const m_Session;
  const bool m_HeldBefore;
};
