#pragma once

class CTilloraTill;
class TQorvFormBase;

// Settles the payment journal's open rows off the user-interface thread, when there are any:
// then shows recovery's notices, takes up a payment still waiting for the payer in its result
// dialog (which polls it again), and asks once whether to print the receipts of the payments
// found paid. The owner must be free to run background work.
void RecoverPayments(TQorvFormBase& owner, CTilloraTill& till);
