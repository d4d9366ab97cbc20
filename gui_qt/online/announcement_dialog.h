#pragma once
// The start-up announcement: shown modally before anything else starts;
// closing it other than through its enter button ends the program.
//
// XXX: a stand-in until the online services land: it fetches and shows
// nothing, and exec() accepts at once so start-up goes on.
#include <QDialog>

namespace vyx {

class AnnouncementDialog : public QDialog {
    Q_OBJECT

public:
    AnnouncementDialog();

    int exec() override;
};

}  // namespace vyx
