#include "gui_qt/online/announcement_dialog.h"

namespace vyx {

AnnouncementDialog::AnnouncementDialog() : QDialog(nullptr) {}

int AnnouncementDialog::exec() { return QDialog::Accepted; }

}  // namespace vyx
