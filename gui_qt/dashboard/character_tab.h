#pragma once
// The dashboard's character usage: one painted bar per character, most used
// first, as long as its count relative to the most used one, with avatar,
// name and count.
#include <QWidget>

#include <string>
#include <tuple>
#include <vector>

#include "engine/dashboard/dashboard_data.h"

class QLabel;
class QVBoxLayout;

namespace vyx::dashboard {

class _CharUsageBar : public QWidget {
    Q_OBJECT

public:
    struct Row {
        std::string name;
        int64_t count = 0;
        double ratio = 0.0;
    };
    explicit _CharUsageBar(QWidget* parent = nullptr);
    void set_data(const OrderedMap<int64_t>& char_usage, int64_t total_fights);
    const std::vector<Row>& rows() const { return _data; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Row> _data;
};

class _CharacterTab : public QWidget {
    Q_OBJECT

public:
    explicit _CharacterTab(QWidget* parent = nullptr);
    void populate(const _DashboardData& data);
    QLabel* title() const { return _title; }
    _CharUsageBar* bar() const { return _bar; }

private:
    QVBoxLayout* _layout = nullptr;
    QLabel* _title = nullptr;
    _CharUsageBar* _bar = nullptr;
};

}  // namespace vyx::dashboard
