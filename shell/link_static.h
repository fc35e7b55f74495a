#pragma once
#include <functional>

#include <QLabel>

namespace qb {

// A text that looks and acts like a web link: underlined, blue, purple once visited, the hover
// colour under the pointer, a hand cursor, the target as its tooltip; a click opens the target.
class CLinkStatic : public QLabel {
    Q_OBJECT
public:
    explicit CLinkStatic(const QString& text, QWidget* parent = nullptr);
    // An empty target means the text itself.
    void SetTarget(const QString& target);
    QString target() const { return target_; }
    bool visited() const { return visited_; }
    // Opens the target; false (after the beep and the message) when it cannot be opened.
    bool Open();
    // How a target is opened; replaced by the tests.
    std::function<bool(const QString&)> opener;

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void UpdateColour();
    QString target_;
    bool over_ = false, visited_ = false;
    QColor link_{0, 0, 238}, visitedColour_{85, 26, 139}, hover_;
};

}  // namespace qb
