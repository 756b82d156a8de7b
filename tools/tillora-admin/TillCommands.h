#pragma once

#include "tools/tillora-admin/AdminArguments.h"

// The commands that work on the till's own database file and gateways, as the till would:
// "reconcile" (0 when every row matched or is pending, 1 with mismatches, 2 on an error),
// "close" and "reports list|print N".
int RunReconcile(const SAdminArguments& arguments);
int RunClose(const SAdminArguments& arguments);
int RunReports(const SAdminArguments& arguments);
