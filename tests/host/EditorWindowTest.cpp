#include "support/EditorWindowProbes.h"

TEST (EditorWindow, ShowsTheTitleTheMeterAndTheKnobsWhereTheyBelong)
{
    dravik::test::expectEditorWindowAsDesigned (DRAVIK_BUNDLE_PATH);
}
