// Default parameter blocks of the hardware encoder. The blocks are oneVPL records and come with
// the encoder's oneVPL support; until then there are no defaults and the request is recorded.
#include "adapt_internal.h"

VidParamsProviderFactory g_paramsProviderFactory;

void VidParamsProviderFactory::AsyncInitDefaultParams()
{
    uint32_t n = m_initRequests.fetch_add(1) + 1;
    ADAPT_INFO("AsyncInitDefaultParams requested (%u), no oneVPL defaults on this build", n);
}

uint32_t VidParamsProviderFactory::InitRequests() const
{
    return m_initRequests.load();
}

std::shared_ptr<VidEncParamsBlock> VidParamsProviderFactory::GetDefaultEncParams(TagMemType memType)
{
    (void)memType;
    return nullptr;
}

std::shared_ptr<VidVppParamsBlock> VidParamsProviderFactory::GetDefaultVppParams(TagMemType memType)
{
    (void)memType;
    return nullptr;
}
