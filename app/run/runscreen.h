#pragma once
// What the run window shows, as plain state: the run logic changes it and
// the window puts it on the screen, so the logic runs and is tested without
// widgets.
#include <QString>

struct RunScreen {
    // The surfaces that share the display area.
    bool connecting = true;     // "Connecting" picture
    bool sitepost = false;      // "Sitepost" picture with its two labels
    bool finished = false;      // "Finished" picture
    bool workingViewEnlarged = false; // HTML1, the working view over the display area (else 0 x 0)
    bool sponsorViewEnlarged = false; // HTML2, the sponsor view over the display area (else 0 x 0)

    QString postto = QStringLiteral("Posting Site To:");
    bool posttoVisible = true;
    QString submittedUrl = QStringLiteral("Submitting URL:");
    bool submittedUrlVisible = true;

    QString status;             // QwikTip
    bool statusVisible = false;
    bool barVisible = false;    // Bar1, the progress bar's frame
    double progressBarWidth = 0; // Bar2, the filled part, in twips

    bool pauseEnabled = false;  // Command3
    bool skipEnabled = false;   // skip

    // The answer is on screen: the working view over the display area,
    // everything else out of the way.
    void showAnswer()
    {
        workingViewEnlarged = true;
        sitepost = false;
        sponsorViewEnlarged = false;
        posttoVisible = false;
        submittedUrlVisible = false;
    }
    // Between posts: the Sitepost picture, or the sponsor page when there is
    // one; the working view collapsed and the status line hidden.
    void showBetweenPosts(bool sponsorPage)
    {
        if (sponsorPage)
            sponsorViewEnlarged = true;
        else
            sitepost = true;
        statusVisible = false;
        workingViewEnlarged = false;
    }
};

// Width of Bar1, the progress bar's frame, in twips.
inline constexpr int kBarFullWidth = 1785;
// The display area shared by the pictures and the two views.
inline constexpr int kDisplayLeft = 60, kDisplayTop = 60, kDisplayWidth = 6615, kDisplayHeight = 3735;
