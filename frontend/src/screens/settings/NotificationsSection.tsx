// The desktop-notification switch: whether due reminders also show as desktop notifications. The
// desktop program reads the setting before each notification, so a change applies at once.
import { useQuery } from '@tanstack/react-query';
import { useId } from 'react';

import { useApi } from '../../api/ApiProvider';
import { setTo, useChange } from '../../cache/change';
import { focusRing } from '../../ui/Button';
import { Loading, Result, Section, useAction } from './parts';

// Under ["settings"], so that what reloads the settings reloads this too.
export const desktopNotificationsKey = ['settings', 'desktop-notifications'] as const;

export function NotificationsSection() {
  const api = useApi();
  const enabled = useQuery({
    queryKey: desktopNotificationsKey,
    queryFn: () => api.SettingsAPI.GetDesktopNotifications(),
  });
  const action = useAction();
  const save = useChange({
    call: (on: boolean) => api.SettingsAPI.SetDesktopNotifications(on),
    optimistic: (on: boolean) => [setTo(desktopNotificationsKey, on)],
    refresh: () => [desktopNotificationsKey],
  });
  const label = useId();

  return (
    <Section
      title="Notifications"
      description="Show a desktop notification when a reminder falls due. Clicking it opens where the reminder was set."
    >
      {enabled.data === undefined ? (
        <Loading error={enabled.error} label="notification settings" />
      ) : (
        <div className="flex min-h-8 items-center gap-3">
          <button
            type="button"
            role="switch"
            aria-checked={enabled.data}
            aria-labelledby={label}
            disabled={action.busy}
            onClick={() =>
              void action.run(async () => {
                await save(!enabled.data);
                return 'Saved.';
              })
            }
            className={`relative inline-flex h-5 w-9 shrink-0 items-center rounded-full transition-colors disabled:opacity-60 ${
              enabled.data ? 'bg-emerald-600' : 'bg-neutral-700'
            } ${focusRing}`}
          >
            <span
              aria-hidden="true"
              className={`inline-block h-4 w-4 rounded-full bg-white transition-transform ${
                enabled.data ? 'translate-x-4' : 'translate-x-0.5'
              }`}
            />
          </button>
          <span id={label} className="text-sm text-neutral-200">
            Desktop notifications
          </span>
          <Result outcome={action.outcome} />
        </div>
      )}
    </Section>
  );
}
