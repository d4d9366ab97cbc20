#pragma once
// XXX: the common frame of the two overlay stand-ins until the in-game
// overlays land: a small frameless badge that stays on top, shows the
// overlay title and opens the shared menu on a right click. It shows no
// fight data.
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace vyx {

class StandInOverlay : public QWidget {
    Q_OBJECT

public:
    explicit StandInOverlay(QString tag);

    // The right-click menu (the shared application menu).
    void set_context_menu(QMenu* menu);
    QMenu* context_menu() const { return _context_menu; }
    // First step of quitting.
    void shutdown();
    bool is_shut_down() const { return _shut_down; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString _tag;
    QPointer<QMenu> _context_menu;
    bool _shut_down = false;
};

}  // namespace vyx
