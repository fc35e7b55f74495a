#pragma once
#include <QColor>
#include <QFrame>
#include <vector>

namespace qb {

// The rate histogram: per second one receive bar (odd x) and one send bar (even x), newest at
// the left, scaled so that the maximum rate fills the height.
class myrate : public QFrame {
    Q_OBJECT
public:
    explicit myrate(QWidget* parent = nullptr);

    // KiB received and sent in the last tick.
    void AddSample(uint32_t receivedK, uint32_t sentK);
    // Colours as 0x00BBGGRR, as the settings store them.
    void SetValues(uint32_t back, uint32_t front, uint32_t write, uint32_t maxRate);
    int sampleCount() const;
    // Draws the control into an image of its size (the paint handler does the same on screen).
    void Render(QPainter& p) const;

    static QColor FromColorRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

    QSize sizeHint() const override { return {100, 24}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void SyncSize() const;
    mutable std::vector<uint32_t> receive_, send_;
    mutable int width_ = 0, height_ = 0;
    QColor front_{255, 0, 0}, back_{0, 192, 192}, write_{0, 0, 255};
    uint32_t maxRate_ = 10;
};

}  // namespace qb
