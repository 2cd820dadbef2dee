/* The records as a C host compiles them: the C++ test compares this layout with its own. */
#include <stddef.h>

#include "PurgonaLog.h"
#include "PurgonaRecords.h"

/* Offsets of the thirteen fields in declaration order, then the record's size and the size of
 * bool. */
const size_t* RecordsLayoutSeenFromC(void) {
  static const size_t layout[] = {
      offsetof(Product_list, Name),           offsetof(Product_list, Vendor),
      offsetof(Product_list, DetectedVersion), offsetof(Product_list, Id),
      offsetof(Product_list, ProductType),    offsetof(Product_list, InstallDir),
      offsetof(Product_list, IsExpired),      offsetof(Product_list, DaysSinceLastUpdate),
      offsetof(Product_list, ExpirationDate), offsetof(Product_list, IsRTPDisabled),
      offsetof(Product_list, TobeExcluded),   offsetof(Product_list, UninstallSupported),
      offsetof(Product_list, next),           sizeof(Product_list),
      sizeof(bool)};
  return layout;
}

/* A C host switches the log, and reads the progress flag, through the C names. */
void SwitchLogFromC(bool on, int level) {
  SwtichLogState(on);
  SetLogLevel(level);
  SetPrintToConsole(false);
  (void)g_bPrintProgressFlag;
}
