// The attachments of one project: what they weigh, where they are used, and deleting them.
import { useQuery } from '@tanstack/react-query';
import { FileText } from 'lucide-react';
import { useId, useState } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { Attachment } from '../../api/generated';
import { removeFrom, useChange } from '../../cache/change';
import { queryKeys } from '../../cache/keys';
import { useNavigation } from '../../nav/NavigationProvider';
import { Button, focusRing } from '../../ui/Button';
import { ConfirmDialog } from '../../ui/ConfirmDialog';
import { formatSize, plural } from './format';
import { errorText } from '../../ui/errorText';
import { useProjects } from '../../shell/queries';
import { Section, TabHeading } from './parts';

export function FilesTab() {
  const nav = useNavigation();
  const projects = useProjects();
  const [chosen, setChosen] = useState(nav.selectedProjectId ?? '');
  const list = projects.data ?? [];
  // A project deleted meanwhile is no longer a choice.
  const projectId = list.some((p) => p.id === chosen) ? chosen : '';
  const selectId = useId();
  return (
    <div className="space-y-5">
      <TabHeading>Files</TabHeading>
      <Section title="Browse files">
        <label htmlFor={selectId} className="block text-sm font-medium text-neutral-300">
          Project
        </label>
        <select
          id={selectId}
          value={projectId}
          onChange={(e) => setChosen(e.target.value)}
          className={`mt-1 w-full max-w-sm rounded-md border border-neutral-700 bg-neutral-950 px-2.5 py-1.5 text-sm text-neutral-100 ${focusRing}`}
        >
          <option value="">— Select a project —</option>
          {list.map((p) => (
            <option key={p.id} value={p.id}>
              {p.name}
            </option>
          ))}
        </select>
        {projects.error && (
          <p role="alert" className="mt-3 text-sm text-red-400">
            {errorText(projects.error)}
          </p>
        )}
        {projectId && <AttachmentList key={projectId} projectId={projectId} />}
      </Section>
    </div>
  );
}

function AttachmentList({ projectId }: { projectId: string }) {
  const api = useApi();
  const files = useQuery({
    queryKey: queryKeys.attachments(projectId),
    queryFn: () => api.AttachmentAPI.ListByProject(projectId),
  });
  if (files.error) {
    return (
      <p role="alert" className="mt-4 text-sm text-red-400">
        {errorText(files.error)}
      </p>
    );
  }
  if (!files.data) return <p className="mt-4 text-sm text-neutral-500">Loading attachments…</p>;
  if (files.data.length === 0) {
    return <p className="mt-4 text-sm text-neutral-500">No attachments in this project.</p>;
  }
  const total = files.data.reduce((sum, a) => sum + a.size, 0);
  return (
    <div className="mt-4">
      <p className="text-sm text-neutral-400" data-testid="attachment-summary">
        {plural(files.data.length, 'attachment')} · {formatSize(total)}
      </p>
      <ul aria-label="Attachments" className="mt-2 divide-y divide-neutral-800 rounded-md border border-neutral-800">
        {files.data.map((a) => (
          <AttachmentRow key={a.id} attachment={a} />
        ))}
      </ul>
    </div>
  );
}

function AttachmentRow({ attachment: a }: { attachment: Attachment }) {
  const api = useApi();
  const refs = useQuery({
    queryKey: queryKeys.attachmentRefCount(a.projectId, a.id),
    queryFn: () => api.AttachmentAPI.ReferenceCount(a.id),
  });
  const [step, setStep] = useState<'idle' | 'armed' | 'dialog'>('idle');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const remove = useChange({
    call: () => api.AttachmentAPI.Delete(a.id, a.projectId),
    onSuccess: () => [removeFrom(queryKeys.attachments(a.projectId), a.id)],
    invalidate: () => [queryKeys.attachments(a.projectId)],
  });
  const runDelete = async () => {
    setStep('idle');
    setBusy(true);
    setError(null);
    try {
      await remove();
    } catch (err) {
      setError(errorText(err));
      setBusy(false);
    }
  };
  const count = refs.data;
  const usage =
    count === undefined
      ? refs.error
        ? 'Use count unavailable'
        : '…'
      : count === 0
        ? 'Not used anywhere'
        : `Used in ${plural(count, 'place')}`;
  return (
    <li className="flex items-center gap-3 px-3 py-2.5">
      <Thumbnail attachment={a} />
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm text-neutral-100" title={a.filename}>
          {a.filename}
        </p>
        <p className="text-xs text-neutral-500">
          {formatSize(a.size)} · {a.mimeType || 'unknown type'} ·{' '}
          <span className={count ? 'text-neutral-300' : ''}>{usage}</span>
        </p>
        {error && (
          <p role="alert" className="mt-1 text-xs text-red-400">
            {error}
          </p>
        )}
      </div>
      {step === 'armed' ? (
        <div className="flex items-center gap-2">
          <Button variant="danger" disabled={busy} onClick={() => void runDelete()} autoFocus>
            Confirm delete
          </Button>
          <Button onClick={() => setStep('idle')}>Cancel</Button>
        </div>
      ) : (
        <Button
          disabled={busy}
          aria-label={`Delete ${a.filename}`}
          // Still referenced (or not known to be free): ask in a dialog that says so.
          onClick={() => setStep(count === 0 ? 'armed' : 'dialog')}
        >
          Delete
        </Button>
      )}
      {step === 'dialog' && (
        <ConfirmDialog
          title={`Delete “${a.filename}”?`}
          message={
            count
              ? `It is still used in ${plural(count, 'place')}. Those places will show a missing file. This cannot be undone.`
              : 'It may still be used in your notes. This cannot be undone.'
          }
          onConfirm={() => void runDelete()}
          onCancel={() => setStep('idle')}
        />
      )}
    </li>
  );
}

function Thumbnail({ attachment: a }: { attachment: Attachment }) {
  const api = useApi();
  const image = a.mimeType.startsWith('image/');
  const data = useQuery({
    queryKey: queryKeys.attachmentDataURL(a.projectId, a.id),
    queryFn: () => api.AttachmentAPI.GetDataURL(a.id, a.projectId),
    enabled: image,
    // An attachment's bytes never change under its id.
    staleTime: Infinity,
  });
  const src = data.data?.startsWith('data:image/') ? data.data : null;
  return (
    <div className="flex h-10 w-10 shrink-0 items-center justify-center overflow-hidden rounded border border-neutral-800 bg-neutral-950">
      {src ? (
        <img src={src} alt="" className="h-full w-full object-cover" />
      ) : (
        <FileText size={18} className="text-neutral-500" aria-hidden />
      )}
    </div>
  );
}
