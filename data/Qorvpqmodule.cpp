// The module libtillora_pq.so (foundation/Qorvmodule.h): libpq's functions, for a till that
// reaches a head office.
#include "data/Qorvpqapi.h"
#include "foundation/Qorvmodule.h"

// Returns the address of the same static table on each call, so the pointer stays usable after the
// return. Taking the addresses here ties this module to libpq, while callers go through the table.
const void* QorvModuleEntry() {
  // Designated initializers must follow the member order of SQorvPqApi. A function added there
  // needs a line here too, as a member left out would be null; Size records how large the table
  // was when this module was built.
  static const SQorvPqApi api{
      .Size = sizeof(SQorvPqApi),
      .PQclear = &PQclear,
      .PQcmdTuples = &PQcmdTuples,
      .PQconnectdbParams = &PQconnectdbParams,
      .PQconninfoFree = &PQconninfoFree,
      .PQconninfoParse = &PQconninfoParse,
      .PQconsumeInput = &PQconsumeInput,
      .PQencryptPasswordConn = &PQencryptPasswordConn,
      .PQerrorMessage = &PQerrorMessage,
      .PQescapeIdentifier = &PQescapeIdentifier,
      .PQfinish = &PQfinish,
      .PQflush = &PQflush,
      .PQfname = &PQfname,
      .PQfreemem = &PQfreemem,
      .PQftype = &PQftype,
      .PQgetResult = &PQgetResult,
      .PQgetisnull = &PQgetisnull,
      .PQgetlength = &PQgetlength,
      .PQgetvalue = &PQgetvalue,
      .PQisBusy = &PQisBusy,
      .PQnfields = &PQnfields,
      .PQntuples = &PQntuples,
      .PQputCopyData = &PQputCopyData,
      .PQputCopyEnd = &PQputCopyEnd,
      .PQresultErrorMessage = &PQresultErrorMessage,
      .PQresultStatus = &PQresultStatus,
      .PQsendDescribePrepared = &PQsendDescribePrepared,
      .PQsendPrepare = &PQsendPrepare,
      .PQsendQuery = &PQsendQuery,
      .PQsendQueryPrepared = &PQsendQueryPrepared,
      .PQsetNoticeProcessor = &PQsetNoticeProcessor,
      .PQsetnonblocking = &PQsetnonblocking,
      .PQsocket = &PQsocket,
      .PQstatus = &PQstatus,
      .PQtransactionStatus = &PQtransactionStatus,
  };
  return &api;
}
