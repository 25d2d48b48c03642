// The settings screen: a vertical list of tabs on the left, the chosen tab on the right. A tab
// stays mounted once opened, so what the user typed survives a visit to another tab.
import { useState, type ComponentType } from 'react';

import { BackupsTab } from './BackupsTab';
import { ConfigurationTab } from './ConfigurationTab';
import { DataTab } from './DataTab';
import { FilesTab } from './FilesTab';
import { IntegrationsTab } from './IntegrationsTab';
import { settingsMemory } from './memory';
import { Tabs, type TabDef } from './Tabs';

export const SETTINGS_TABS = [
  { id: 'configuration', label: 'Configuration' },
  { id: 'integrations', label: 'Integrations' },
  { id: 'files', label: 'Files' },
  { id: 'data', label: 'Data' },
  { id: 'backups', label: 'Backups' },
] as const satisfies readonly TabDef[];

type TabId = (typeof SETTINGS_TABS)[number]['id'];

const PANELS: Record<TabId, ComponentType> = {
  configuration: ConfigurationTab,
  integrations: IntegrationsTab,
  files: FilesTab,
  data: DataTab,
  backups: BackupsTab,
};

export default function SettingsScreen() {
  // The tab open last time, also after the screen was drawn anew.
  const [current, setCurrent] = useState<TabId>(
    () => SETTINGS_TABS.find((t) => t.id === settingsMemory.tab)?.id ?? 'configuration',
  );
  const [opened, setOpened] = useState<ReadonlySet<TabId>>(() => new Set([current]));
  const choose = (id: TabId) => {
    settingsMemory.tab = id;
    setCurrent(id);
    setOpened((s) => (s.has(id) ? s : new Set([...s, id])));
  };
  return (
    <div className="flex h-full min-h-0">
      <Tabs
        label="Settings"
        tabs={SETTINGS_TABS}
        current={current}
        onChoose={choose}
        idPrefix="settings"
      />
      <div className="min-w-0 flex-1 overflow-y-auto">
        {SETTINGS_TABS.map(({ id }) => {
          if (!opened.has(id)) return null;
          const Panel = PANELS[id];
          return (
            <div
              key={id}
              role="tabpanel"
              id={`settings-panel-${id}`}
              aria-labelledby={`settings-tab-${id}`}
              hidden={id !== current}
              tabIndex={0}
              className="mx-auto max-w-3xl px-8 py-6 focus-visible:outline-none"
            >
              <Panel />
            </div>
          );
        })}
      </div>
    </div>
  );
}
