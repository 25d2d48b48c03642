// Credentials of the link previews. The back end hands the stored tokens to this screen and saves
// exactly what it is given (an empty text clears a token), so the password fields start with the
// stored tokens, masked: saving without touching a field keeps its token as it is.
import { useId, useState } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { SettingsInfo } from '../../api/generated';
import { useChange } from '../../cache/change';
import { queryKeys } from '../../cache/keys';
import { Button } from '../../ui/Button';
import { Loading, Result, Section, TabHeading, inputClass, useAction, useSettingsInfo } from './parts';

export function IntegrationsTab() {
  const info = useSettingsInfo();
  return (
    <div className="space-y-5">
      <TabHeading>Integrations</TabHeading>
      {info.data ? (
        <>
          <AtlassianForm config={info.data.config} />
          <SlackForm config={info.data.config} />
        </>
      ) : (
        <Loading error={info.error} label="integrations" />
      )}
    </div>
  );
}

type Config = SettingsInfo['config'];

function AtlassianForm({ config }: { config: Config }) {
  const api = useApi();
  const [email, setEmail] = useState(config.atlassianEmail);
  const [jira, setJira] = useState(config.atlassianJiraToken);
  const [confluence, setConfluence] = useState(config.atlassianConfluenceToken);
  const action = useAction();
  const save = useChange({
    call: (e: string, j: string, c: string) => api.SettingsAPI.SaveAtlassianConfig(e, j, c),
    refresh: () => [queryKeys.settingsInfo],
  });
  const edited = (set: (v: string) => void) => (v: string) => {
    set(v);
    action.setOutcome(null);
  };
  return (
    <Section
      title="Confluence / Jira"
      description="Paste a Confluence page or Jira issue link in a note and it'll show a live preview card."
    >
      <form
        noValidate
        className="grid max-w-lg gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          void action.run(async () => {
            await save(email, jira, confluence);
            return 'Saved.';
          });
        }}
      >
        <Field
          label="E-mail"
          type="email"
          value={email}
          placeholder="you@company.com"
          autoComplete="email"
          onChange={edited(setEmail)}
        />
        <Field label="Jira API token" type="password" value={jira} onChange={edited(setJira)} />
        <Field
          label="Confluence API token"
          type="password"
          value={confluence}
          onChange={edited(setConfluence)}
        />
        <div className="mt-1 flex min-h-8 items-center gap-3">
          <Button type="submit" variant="primary" disabled={action.busy}>
            Save
          </Button>
          <Result outcome={action.outcome} />
        </div>
      </form>
    </Section>
  );
}

// Slack previews fail with "Slack token not configured — add it in Settings"; this is where.
function SlackForm({ config }: { config: Config }) {
  const api = useApi();
  const [token, setToken] = useState(config.slackToken);
  const action = useAction();
  const save = useChange({
    call: (t: string) => api.SettingsAPI.SaveSlackConfig(t),
    refresh: () => [queryKeys.settingsInfo],
  });
  return (
    <Section
      title="Slack"
      description="Paste a Slack message link in a note and it'll show the message with its thread."
    >
      <form
        noValidate
        className="grid max-w-lg gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          void action.run(async () => {
            await save(token);
            return 'Saved.';
          });
        }}
      >
        <Field
          label="Slack token"
          type="password"
          value={token}
          onChange={(v) => {
            setToken(v);
            action.setOutcome(null);
          }}
        />
        <div className="mt-1 flex min-h-8 items-center gap-3">
          <Button type="submit" variant="primary" disabled={action.busy}>
            Save
          </Button>
          <Result outcome={action.outcome} />
        </div>
      </form>
    </Section>
  );
}

function Field({
  label,
  type,
  value,
  placeholder,
  autoComplete = 'off',
  onChange,
}: {
  label: string;
  type: 'email' | 'password';
  value: string;
  placeholder?: string;
  autoComplete?: string;
  onChange: (value: string) => void;
}) {
  const id = useId();
  return (
    <div>
      <label htmlFor={id} className="block text-sm font-medium text-neutral-300">
        {label}
      </label>
      <input
        id={id}
        type={type}
        value={value}
        placeholder={placeholder}
        autoComplete={type === 'password' ? 'new-password' : autoComplete}
        spellCheck={false}
        onChange={(e) => onChange(e.target.value)}
        className={`${inputClass} mt-1`}
      />
    </div>
  );
}
