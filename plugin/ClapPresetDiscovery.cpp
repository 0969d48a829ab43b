// The factory bank in CLAP hosts' preset browsers: CLAP's preset-discovery factory, reached
// through the CLAP wrapper's custom-factory hook. One provider declares one location, the bank
// inside the plug-in; each preset's load key is its program number, which the processor's
// presetLoadFromLocation() picks. Runs on the host's main thread, before any instance exists.
#include "plugin/state/Presets.h"

#include <clap/clap.h>

#include <cstring>

namespace
{
constexpr const char* kProviderId = "audio.corvane.vuruvidad.factory-presets";

const clap_preset_discovery_provider_descriptor kProviderDescriptor { CLAP_VERSION, kProviderId, "VX Vuruvidad factory presets",
                                                                      "Corvane Audio" };

// What the host holds is a pointer to the provider member; its provider_data leads back to this
// object, which is how the callbacks reach the indexer. The indexer is the host's and is not freed
// here.
struct Provider
{
    clap_preset_discovery_provider provider {};
    const clap_preset_discovery_indexer* indexer = nullptr;
};

bool init (const clap_preset_discovery_provider* p)
{
    // create() has refused a null indexer, so it is used unchecked.
    const auto* self = static_cast<const Provider*> (p->provider_data);
    const clap_preset_discovery_location bank { CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "VX Vuruvidad factory presets",
                                                CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr };
    return self->indexer->declare_location (self->indexer, &bank);
}

void destroy (const clap_preset_discovery_provider* p)
{
    // Frees the whole object made in create(), including the struct that p points to, so p is dead
    // afterwards.
    delete static_cast<const Provider*> (p->provider_data);
}

bool getMetadata (const clap_preset_discovery_provider*, uint32_t locationKind, const char* location,
                  const clap_preset_discovery_metadata_receiver* receiver)
{
    // Answers just for the location init() declared, which is of the plug-in kind and has no path.
    if (locationKind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location != nullptr)
        return false;
    const clap_universal_plugin_id plugin { "clap", VX_CLAP_ID };
    const auto listing = vuruvidad::factoryListing();
    for (size_t i = 0; i < listing.size(); ++i)
    {
        // The first preset gets key "0", so the order of factoryListing() decides what a key
        // loads: reordering it changes what stored keys mean.
        const auto key = std::to_string (i);
        // A false return is the host asking to stop, not an error, so the function still reports
        // success. The calls below add to the preset begun here.
        if (! receiver->begin_preset (receiver, listing[i].name.toRawUTF8(), key.c_str()))
            break;
        receiver->add_plugin_id (receiver, &plugin);
        receiver->set_flags (receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        receiver->add_creator (receiver, "Corvane Audio");
        receiver->set_description (receiver, listing[i].description.toRawUTF8());
    }
    return true;
}

const void* providerExtension (const clap_preset_discovery_provider*, const char*) { return nullptr; }

uint32_t count (const clap_preset_discovery_factory*) { return 1; }

const clap_preset_discovery_provider_descriptor* descriptor (const clap_preset_discovery_factory*, uint32_t index)
{
    // Has to agree with count(): index 0 is the one valid index.
    return index == 0 ? &kProviderDescriptor : nullptr;
}

const clap_preset_discovery_provider* create (const clap_preset_discovery_factory*, const clap_preset_discovery_indexer* indexer,
                                              const char* providerId)
{
    // Any other id gets null, before anything is allocated.
    if (indexer == nullptr || providerId == nullptr || std::strcmp (providerId, kProviderId) != 0)
        return nullptr;
    auto* self = new Provider;
    self->indexer = indexer;
    // self goes in as provider_data, which init() and destroy() cast back to Provider. The caller
    // owns the result and releases it through destroy().
    self->provider = { &kProviderDescriptor, self, init, destroy, getMetadata, providerExtension };
    return &self->provider;
}

const clap_preset_discovery_factory kFactory { count, descriptor, create };
} // namespace

// The wrapper asks here for every factory besides the plug-in factory.
const void* JUCE_CALLTYPE clapJuceExtensionCustomFactory (const char* factoryId)
{
    // Hosts that ask by the older compatibility id get the same factory as those using the current
    // one.
    if (std::strcmp (factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 || std::strcmp (factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
        return &kFactory;
    return nullptr;
}
