/* The public header compiled as plain C: the records keep their sizes and field names there. */
#include <stddef.h>

#include "vyra_om_config_client.h"

size_t ConfigHeaderCItemSize(void)
{
    tagVyraOmConfigVal item;
    item.keyLen = 0;
    item.value.len = 0;
    return sizeof(item) + offsetof(tagVyraOmConfigVal, value);
}

size_t ConfigHeaderCCollectionSizes(void)
{
    ConfigIndexedValue value;
    value.index = 0;
    value.len = 0;
    return sizeof(value) + sizeof(ConfigCollectionItem) + sizeof(ConfigPackage);
}
