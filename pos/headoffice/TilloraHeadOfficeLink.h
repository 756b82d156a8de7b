#pragma once

#include "data/Qorvtsqlpostgres.h"
#include "pos/headoffice/TilloraOutbox.h"

#include <string>
#include <vector>

// Who a till is at the head office: the options' store and terminal ids, the key its database
// made, and whether it is a training till (its rows carry the training mark).
struct CTilloraTillIdentity {
  std::string StoreId;
  std::string TerminalId;
  std::string TillKey;
  bool Training = false;
};

// The till's side of the head office, on a session logged in with the till's own role: it
// registers the till and sends bills. Runs on the sender's thread, on that thread's connection.
class CTilloraHeadOfficeLink {
 public:
  CTilloraHeadOfficeLink(CQorvTSqlPostgres& session, CTilloraTillIdentity identity);

  // Gives the pair its key when the head office has none yet. False with `refused` set and the
  // reason when the login has no row for the pair, or the pair is registered with another key:
  // nothing is written then. False without `refused` when the head office cannot be reached.
  bool Register(bool& refused, std::string& error);
  // Upserts the bills in one transaction, keyed by the till and the bill's id; a row keeps its
  // state when it already holds the same or a newer change number, so sending twice, or out of
  // order, changes nothing.
  bool Send(const std::vector<CTilloraQueuedBill>& bills, std::string& error);
  // Send in its steps, for a caller that works while the head office writes: the bills as the
  // rows the head office takes; StartSend sends them, the head office writing them when it
  // returns; FinishSend waits for that and then commits, true once the commit is confirmed.
  // Between the two the session's connection of the calling thread runs nothing else.
  static std::string Rows(const std::vector<CTilloraQueuedBill>& bills);
  bool StartSend(const std::string& rows, std::string& error);
  bool FinishSend(std::string& error);

 private:
  CQorvTSqlPostgres& m_Session;
  const CTilloraTillIdentity m_Identity;
};

// The bill columns of tillora_bills after the key, change number and training mark, as
// "name TYPE" joined by commas: money in fen, date-times without zone as the till keeps them.
std::string TilloraHeadOfficeBillColumnsSql();
