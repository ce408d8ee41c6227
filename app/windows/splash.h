#pragma once
// The splash window "Start" with its disclaimer strip, shown together while
// the program starts.
#include <QRect>
#include <QWidget>

class QLabel;

// Where the two windows go on a screen of the given size, in twips.
struct SplashPlacement {
    QRect start;      // the splash
    QRect disclaimer; // the strip below it
};
SplashPlacement PlaceSplash(int screenWidthTwips, int screenHeightTwips);

class DisclaimerStrip : public QWidget {
    Q_OBJECT
public:
    explicit DisclaimerStrip(QWidget *parent = nullptr);
    // Sizes and places itself on the screen.
    void placeOnScreen();

protected:
    void paintEvent(QPaintEvent *e) override;
};

class StartSplash : public QWidget {
    Q_OBJECT
public:
    explicit StartSplash(QWidget *parent = nullptr);
    ~StartSplash() override;

    // Shows the splash and its disclaimer strip without blocking.
    void showSplash();
    // Closes both.
    void closeSplash();

    DisclaimerStrip *disclaimer() const { return m_disclaimer; }

protected:
    void closeEvent(QCloseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    DisclaimerStrip *m_disclaimer = nullptr;
};
