// The product window at its sizes: the settings file, the size menu, the screen it opens on.
#include "ProductWindow.h"

using namespace gui_testing;
using namespace product_testing;

TEST (ScaledWindow, ScalesFromTheSettingsFile)
{
    struct Case { const char* content; bool exists; float scale; int width, height; };
    const std::vector<Case> cases {
        { "", false, 1.0f, 1036, 632 },
        { "100", true, 1.0f, 1036, 632 },
        { " 85\n", true, 0.85f, 881, 541 },
        { "75", true, 0.75f, 777, 480 },
        { "125", true, 1.25f, 1295, 790 },
        { "150", true, 1.5f, 1554, 948 },
        { "200\n", true, 2.0f, 2072, 1264 },
        { "0.85", true, 1.0f, 1036, 632 },
        { "80", true, 1.0f, 1036, 632 },
        { "big please", true, 1.0f, 1036, 632 },
        { "", true, 1.0f, 1036, 632 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.content);
        HarmonicsProcessor p;
        TempFolder temp;
        if (c.exists)
            temp.file ("window-size.txt").replaceWithText (c.content);
        Window w (p, temp.file ("window-size.txt"));
        EXPECT_FLOAT_EQ (w.scaled().getScale(), c.scale);
        EXPECT_EQ (w.scaled().getWidth(), c.width);
        EXPECT_EQ (w.scaled().getHeight(), c.height);
        EXPECT_EQ (w.scaled().getSizeButton().getButtonText(), juce::String (juce::roundToInt (c.scale * 100)) + "%");
    }
}

// The size button's menu offers the sizes that fit the screen, the current one ticked; a
// choice resizes the window and is remembered for the next one.
TEST (ScaledWindow, MenuOffersTheSizesThatFitAndRemembers)
{
    HarmonicsProcessor p;
    TempFolder temp;
    const auto settings = temp.file ("Corvane Audio/window-size.txt");
    Window w (p, settings);
    auto& scaled = w.scaled();
    EXPECT_EQ (scaled.getSizeButton().getBounds(), juce::Rectangle<int> (1036 - 50, 4, 44, 18));

    auto offered = [&scaled] (juce::Rectangle<int> area)
    {
        std::vector<int> sizes;
        const auto menu = scaled.sizeMenu (area);
        for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
        {
            sizes.push_back (item.getItem().itemID);
            EXPECT_EQ (item.getItem().text, juce::String (item.getItem().itemID) + "%");
            EXPECT_EQ (item.getItem().isTicked, item.getItem().itemID == 100);
        }
        return sizes;
    };
    EXPECT_EQ (offered ({ 3840, 2160 }), (std::vector<int> { 75, 85, 100, 125, 150, 200 }));
    EXPECT_EQ (offered ({ 1366, 740 }), (std::vector<int> { 75, 85, 100 }));  // 125 % needs 1295 x 790
    EXPECT_EQ (offered ({ 1024, 600 }), (std::vector<int> { 75, 85 }));
    EXPECT_EQ (offered ({ 640, 400 }), (std::vector<int> { 75 })); // the smallest stays

    std::vector<juce::String> written;
    std::vector<juce::Point<int>> sizes;
    for (int size : { 200, 85, 75, 100 })
    {
        scaled.chooseSize (size);
        written.push_back (settings.loadFileAsString());
        sizes.push_back ({ scaled.getWidth(), scaled.getHeight() });
    }
    EXPECT_EQ (written, (std::vector<juce::String> { "200", "85", "75", "100" }));
    EXPECT_EQ (sizes, (std::vector<juce::Point<int>> { { 2072, 1264 }, { 881, 541 }, { 777, 480 }, { 1036, 632 } }));
    EXPECT_EQ (scaled.getSizeButton().getBounds(), juce::Rectangle<int> (1036 - 50, 4, 44, 18));

    // The next window starts where the file says.
    scaled.chooseSize (150);
    Window next (p, settings);
    EXPECT_FLOAT_EQ (next.scaled().getScale(), 1.5f);
    EXPECT_EQ (next.scaled().getSizeButton().getButtonText(), "150%");
}

// A size remembered on a large screen opens at the largest size that fits a smaller one, the
// file untouched; on a screen where it fits again the chosen size comes back. Above 100 % the
// top bar and its button grow with the content.
TEST (ScaledWindow, RememberedSizeFitsTheScreen)
{
    HarmonicsProcessor p;
    TempFolder temp;
    const auto settings = temp.file ("window-size.txt");
    settings.replaceWithText ("200");
    Window w (p, settings);
    auto& scaled = w.scaled();
    auto& button = scaled.getSizeButton();
    EXPECT_EQ (scaled.getLocalArea (&button, button.getLocalBounds()), juce::Rectangle<int> (2072 - 100, 8, 88, 36));
    EXPECT_EQ (scaled.topBarHeight(), 52);

    struct Case { int width, height; float scale; int windowWidth, windowHeight; };
    for (auto [width, height, expected, windowWidth, windowHeight] : { Case { 1280, 720, 1.0f, 1036, 632 }, Case { 1920, 1080, 1.5f, 1554, 948 },
                                                                       Case { 900, 560, 0.85f, 881, 541 }, Case { 640, 400, 0.75f, 777, 480 },
                                                                       Case { 2560, 1440, 2.0f, 2072, 1264 } })
    {
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
        scaled.fitTo ({ 0, 0, width, height });
        EXPECT_FLOAT_EQ (scaled.getScale(), expected);
        EXPECT_FLOAT_EQ (scaled.getChosenScale(), 2.0f);
        EXPECT_EQ (scaled.getWidth(), windowWidth);
        EXPECT_EQ (scaled.getHeight(), windowHeight);
        EXPECT_EQ (button.getButtonText(), juce::String (juce::roundToInt (expected * 100)) + "%");
        // The button stays at the bar's right end, inside the window.
        EXPECT_EQ (scaled.getLocalArea (&button, button.getLocalBounds()).getRight(), windowWidth - juce::roundToInt (6 * juce::jmax (1.0f, expected)));
    }
    EXPECT_EQ (settings.loadFileAsString(), "200");
}

TEST (ScaledWindow, UnwritableFileKeepsTheNewScale)
{
    HarmonicsProcessor p;
    TempFolder temp;
    temp.file ("blocker").replaceWithText ("a file where a folder should be");
    Window w (p, temp.file ("blocker/window-size.txt"));
    w.scaled().chooseSize (85);
    EXPECT_FLOAT_EQ (w.scaled().getScale(), 0.85f);
    EXPECT_EQ (w.scaled().getWidth(), 881);
}

TEST (ScaledWindow, ContentResizeReappliesTheScale)
{
    TreeProcessor p;
    TempFolder temp;
    temp.file ("size.txt").replaceWithText ("75");
    auto* content = new juce::GenericAudioProcessorEditor (p);
    content->setSize (400, 300);
    vx::ScaledEditor scaled (p, content, temp.file ("size.txt"));
    EXPECT_EQ (scaled.getWidth(), 300);
    EXPECT_EQ (scaled.getHeight(), 225 + 26);
    content->setSize (800, 600);
    EXPECT_EQ (scaled.getWidth(), 600);
    EXPECT_EQ (scaled.getHeight(), 476);
    // The content shows scaled below the top bar.
    EXPECT_EQ (scaled.getLocalArea (content, content->getLocalBounds()), juce::Rectangle<int> (0, 26, 600, 450));
    p.editorBeingDeleted (&scaled);
}

// A host may keep the window at another size than the one asked for (an LV2 host whose window
// does not shrink, a window dragged larger): the content is scaled to fill it in proportion,
// centred, with the background around it; the size asked for shows the chosen scale exactly.
TEST (ScaledWindow, FillsTheWindowTheHostGives)
{
    HarmonicsProcessor p;
    TempFolder temp;
    temp.file ("size.txt").replaceWithText ("100");
    Window w (p, temp.file ("size.txt"));
    auto& scaled = w.scaled();
    auto& button = scaled.getSizeButton();

    struct Case { int width, height; float shown; juce::Rectangle<int> content; };
    for (const auto& c : { Case { 1554, 948, 1.5f, { 0, 39, 1554, 909 } },      // 150 % kept after choosing 100 %
                           Case { 2000, 948, 1.5f, { 223, 39, 1554, 909 } },    // wider: centred across
                           Case { 1036, 1100, 1.0f, { 0, 260, 1036, 606 } },    // taller: centred down
                           Case { 800, 520, 800.0f / 1036.0f, { 0, 26 + 13, 800, 468 } }, // smaller than asked
                           Case { 1036, 632, 1.0f, { 0, 26, 1036, 606 } } })    // as asked
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        scaled.setSize (c.width, c.height); // what the host's wrapper does
        EXPECT_FLOAT_EQ (scaled.getScale(), 1.0f);
        EXPECT_NEAR (scaled.getShownScale(), c.shown, 1e-5f);
        const auto content = scaled.contentArea();
        EXPECT_NEAR (content.getX(), c.content.getX(), 1);
        EXPECT_NEAR (content.getY(), c.content.getY(), 1);
        EXPECT_NEAR (content.getWidth(), c.content.getWidth(), 1);
        EXPECT_NEAR (content.getHeight(), c.content.getHeight(), 1);
        EXPECT_TRUE (scaled.getLocalBounds().contains (content));
        // The size button keeps the bar's right end; the bar stays above the content.
        const auto buttonArea = scaled.getLocalArea (&button, button.getLocalBounds());
        EXPECT_EQ (buttonArea.getRight(), c.width - juce::roundToInt (6 * juce::jmax (1.0f, c.shown)));
        EXPECT_LE (scaled.topBarHeight(), content.getY());
        EXPECT_EQ (button.getButtonText(), "100%");

        // Around the content, the background; inside it, the editor.
        const auto image = paintToImage (scaled);
        if (content.getX() > 2)
        {
            EXPECT_EQ (image.getPixelAt (content.getX() / 2, content.getCentreY()), vx::kBg);
        }
        if (c.height - content.getBottom() > 2)
        {
            EXPECT_EQ (image.getPixelAt (content.getCentreX(), (content.getBottom() + c.height) / 2), vx::kBg);
        }
        const auto logo = content.getPosition() + (juce::Point<float> (95.0f, 110.0f) * scaled.getShownScale()).roundToInt();
        EXPECT_NE (image.getPixelAt (logo.x, logo.y), vx::kBg);
    }

    // A size chosen from the menu asks for its own window again.
    scaled.chooseSize (125);
    EXPECT_FLOAT_EQ (scaled.getShownScale(), 1.25f);
    EXPECT_EQ (scaled.contentArea(), juce::Rectangle<int> (0, scaled.topBarHeight(), 1295, 758));
}
