// The agreement window's text: the layout keeps the agreement in the hidden "VipText2" with
// line breaks written as backslash-n; it is shown in the rich edit "VipHelpText" with the
// notice paragraph and the closing paragraph in red.
#pragma once

class CPaintManagerUI;

// Fills "VipHelpText" from "VipText2" of manager's tree; leaves the rich edit empty when either
// is missing.
void ShowAgreementText(CPaintManagerUI& manager);
