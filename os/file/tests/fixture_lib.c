/* A loadable library with one exported function and one exported datum. */
int VyraFileFixtureAnswer(void);
int VyraFileFixtureAnswer(void)
{
    return 42;
}

const char VyraFileFixtureName[] = "fixture";
