// The line the modal windows wait in: the first asked for is drawn, the
// others wait; one that stops asking is forgotten; the editor draws until
// the one whose turn it is has been on the screen.
#include <gtest/gtest.h>

#include "editor/ui/ModalTurns.h"

using namespace PL;

TEST(ModalTurns, TheFirstAskedForIsDrawnAndTheOthersWaitUntilItEnds) {
    ModalTurns turns;
    EXPECT_FALSE(turns.WantsFrames());
    const uint64_t alert = turns.NewTicket(), sheet = turns.NewTicket(), panel = turns.NewTicket();
    EXPECT_TRUE(turns.WantsFrames()) << "asked for between two frames";
    // Drawn in any order within a frame, only the first asked for has its turn.
    EXPECT_FALSE(turns.TakeTurn(panel));
    EXPECT_FALSE(turns.TakeTurn(sheet));
    EXPECT_TRUE(turns.TakeTurn(alert));
    turns.EndFrame();
    turns.EndTurn(alert);
    EXPECT_TRUE(turns.WantsFrames()) << "the next in line is due";
    EXPECT_FALSE(turns.TakeTurn(panel));
    EXPECT_TRUE(turns.TakeTurn(sheet));
    turns.EndFrame();
    turns.EndTurn(sheet);
    EXPECT_TRUE(turns.TakeTurn(panel));
    turns.EndFrame();
    turns.EndTurn(panel);
    turns.EndFrame();
    EXPECT_FALSE(turns.WantsFrames());
    EXPECT_FALSE(turns.TakeTurn(0)) << "no ticket has no turn";
}

TEST(ModalTurns, TheEditorDrawsUntilTheOneWhoseTurnItIsHasBeenSeen) {
    ModalTurns turns;
    const uint64_t shown = turns.NewTicket();
    int frames = 0;
    for (; turns.WantsFrames() && frames < 20; ++frames) {
        turns.TakeTurn(shown);
        // Its first frame only measures the window.
        if (frames > 0) turns.Drawn(shown);
        turns.EndFrame();
    }
    EXPECT_EQ(frames, 1 + ModalTurns::kFramesToShow);
    // One asked for behind it waits unseen: nothing to draw for it yet.
    const uint64_t waiting = turns.NewTicket();
    turns.TakeTurn(shown);
    EXPECT_FALSE(turns.TakeTurn(waiting));
    turns.EndFrame();
    EXPECT_FALSE(turns.WantsFrames());

    // One that never says it was seen keeps the editor drawing for a while only.
    ModalTurns silent;
    const uint64_t ticket = silent.NewTicket();
    frames = 0;
    for (; silent.WantsFrames() && frames < 100; ++frames) {
        silent.TakeTurn(ticket);
        silent.EndFrame();
    }
    EXPECT_EQ(frames, ModalTurns::kMostFramesToShow);
}

// A modal that stops asking without ending its turn (its pane closed from
// outside) holds the line for one frame at most; one asked for that never
// asks holds nothing.
TEST(ModalTurns, OneThatStopsAskingIsForgotten) {
    ModalTurns turns;
    const uint64_t gone = turns.NewTicket(), next = turns.NewTicket();
    EXPECT_TRUE(turns.TakeTurn(gone));
    EXPECT_FALSE(turns.TakeTurn(next));
    turns.EndFrame();
    EXPECT_FALSE(turns.TakeTurn(next)) << "a modal drawn after it in the frame still waits";
    turns.EndFrame();
    EXPECT_TRUE(turns.WantsFrames()) << "the first was not drawn: the next is due";
    EXPECT_TRUE(turns.TakeTurn(next));
    turns.EndFrame();

    ModalTurns unasked;
    unasked.NewTicket();
    int frames = 0;
    for (; unasked.WantsFrames() && frames < 100; ++frames) unasked.EndFrame();
    EXPECT_LT(frames, 100) << "a modal dropped before it was drawn keeps the editor drawing";
}
