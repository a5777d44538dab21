#include "platform/exit/Report.h"

// The unit tests check our lines as the program writes them: under its name.
[[gnu::constructor]] static void NameReportsAsTheProgram() { platform::SetReportName("GlowOrbs"); }
