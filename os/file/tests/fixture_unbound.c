/* A library that needs a function no loaded object defines: binding everything at load
 * time refuses it. */
int VyraFileFixtureNowhere(void);
int VyraFileFixtureCallsNowhere(void);
int VyraFileFixtureCallsNowhere(void)
{
    return VyraFileFixtureNowhere();
}
